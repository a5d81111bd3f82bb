/* Added to the linker's own script where it keeps code apart from data
   (x86): read-only data in the first segment, beside the headers and the
   relocations that the start-up reads anyway, rather than in a segment of
   its own after the code, which costs one more page fault. Code and data
   still share no page. The linker's scripts name .relr.dyn from binutils
   2.38 on. */
SECTIONS
{
  .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) }
}
INSERT AFTER .relr.dyn;
