# The floor of starting a process here: no C library, nothing but exit(0).
	.globl _start
_start:
	mov	$60, %eax	# exit
	xor	%edi, %edi
	syscall
