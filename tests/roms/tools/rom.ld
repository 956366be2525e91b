/* Test programs: loaded at RDRAM 0x400 by the boot stub and run in KSEG0.
   The stack grows down from just below the result area at 0x80300000. */
OUTPUT_ARCH(mips)
ENTRY(_start)
PHDRS { image PT_LOAD; }  /* loadable bytes only, no ELF headers */
SECTIONS
{
  . = 0x80000400;
  .text : {
    *(.text.start)
    *(.text .text.*)
  } :image
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  . = ALIGN(16);
  _gp = . + 0x7FF0;
  .sdata : { *(.sdata .sdata.* .lit4 .lit8) }
  . = ALIGN(8);
  _image_end = .;
  __bss_start = .;
  .sbss (NOLOAD) : { *(.sbss .sbss.* .scommon) }
  .bss (NOLOAD) : { *(.bss .bss.* COMMON) }
  . = ALIGN(8);
  _end = .;
  _stack_top = 0x80300000 - 16;
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment)
                *(.gnu.attributes) *(.note*) *(.mdebug*) *(.gcc_compiled*)
                *(.eh_frame*) }
  ASSERT(_end <= 0x802F0000, "program and data reach into the stack (64 KiB below 0x80300000)")
}
