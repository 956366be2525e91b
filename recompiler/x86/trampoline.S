// Entry into generated code and the way out of it.
//
// recompiler_enter(code, control_word) saves the callee-saved registers
// (generated code uses RBX and RBP freely), remembers the stack pointer,
// loads the game's x87 control word, sets the resume slot and calls `code`. Six pushes after the
// caller's CALL leave RSP = 8 (mod 16), so inside generated code RSP = 0
// (mod 16) and every CALL it makes meets the System V alignment.
//
// Generated code never returns normally: a routine it called leaves it by
// storing recompiler_exit_stub into the resume slot's stack word
// (recompiler_set_resume) and returning. The stub restores the saved stack
// pointer and the registers, and returns to recompiler_enter's caller. The
// x87 control word is left as the game's code set it: the emulation thread
// keeps the game's rounding mode loaded under every core.

        .text
        .globl  recompiler_enter
        .type   recompiler_enter, @function
recompiler_enter:
        push    %rbx
        push    %rbp
        push    %r12
        push    %r13
        push    %r14
        push    %r15
        mov     %rsp, recompiler_saved_rsp(%rip)
        fldcw   (%rsi)
        // The resume slot: generated code runs with its return address at
        // RSP - 8 and pushes the return address of each of its CALLs at
        // RSP - 16.
        lea     -16(%rsp), %rax
        mov     recompiler_resume_slot(%rip), %rcx
        mov     %rax, (%rcx)
        call    *%rdi
        // Falling out of generated code is as good as the exit stub.
        .globl  recompiler_exit_stub
        .type   recompiler_exit_stub, @function
recompiler_exit_stub:
        mov     recompiler_saved_rsp(%rip), %rsp
        pop     %r15
        pop     %r14
        pop     %r13
        pop     %r12
        pop     %rbp
        pop     %rbx
        ret
        .size   recompiler_enter, .-recompiler_enter

// recompiler_set_resume(address): the routine that generated code called
// returns to `address` instead of the instruction after its CALL. The
// resume slot is a word in the low arena (generated code writes it) that
// holds the address of the stack word every CALL from generated code fills;
// recompiler_resume_slot points at it.
        .globl  recompiler_set_resume
        .type   recompiler_set_resume, @function
recompiler_set_resume:
        mov     recompiler_resume_slot(%rip), %rax
        mov     (%rax), %rax
        mov     %rdi, (%rax)
        ret
        .size   recompiler_set_resume, .-recompiler_set_resume

// recompiler_limit_probe: the test driver's limit check between two
// instructions. It keeps every register (flags aside), calls rc_limit_probe at a
// 16-byte aligned depth and returns with ZF set when the run goes on.
        .globl  recompiler_limit_probe
        .type   recompiler_limit_probe, @function
recompiler_limit_probe:
        push    %rax
        push    %rcx
        push    %rdx
        push    %rsi
        push    %rdi
        push    %r8
        push    %r9
        push    %r10
        push    %r11
        call    rc_limit_probe
        test    %eax, %eax
        pop     %r11
        pop     %r10
        pop     %r9
        pop     %r8
        pop     %rdi
        pop     %rsi
        pop     %rdx
        pop     %rcx
        pop     %rax
        ret
        .size   recompiler_limit_probe, .-recompiler_limit_probe

// recompiler_count_slot: counts a delay slot run inside its branch's code
// (the test driver's instruction count); keeps every register.
        .globl  recompiler_count_slot
        .type   recompiler_count_slot, @function
recompiler_count_slot:
        push    %rax
        mov     cached_instructions@GOTPCREL(%rip), %rax
        incq    (%rax)
        pop     %rax
        ret
        .size   recompiler_count_slot, .-recompiler_count_slot

        .bss
        .align  8
        .globl  recompiler_saved_rsp
recompiler_saved_rsp:
        .quad   0

        .section .note.GNU-stack,"",@progbits
