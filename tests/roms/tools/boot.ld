/* The boot stub runs from SP DMEM at 0xA4000040 and may fill it up to
   0xA4001000. */
OUTPUT_ARCH(mips)
ENTRY(_boot)
PHDRS { image PT_LOAD; }  /* loadable bytes only, no ELF headers */
SECTIONS
{
  . = 0xA4000040;
  .text : { *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*) } :image
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment)
                *(.gnu.attributes) *(.note*) *(.mdebug*) *(.gcc_compiled*) }
  ASSERT(. <= 0xA4001000, "boot stub larger than ROM 0x40..0xFFF")
}
