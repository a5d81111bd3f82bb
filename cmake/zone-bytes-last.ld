/* Added to the linker's own script for the Linux programs: the zone
   buffer's section (src/zone.cpp), 64 KiB of zeros, after .bss, so that the
   C library's statics are not pushed 64 KiB away from the data onto a page
   of their own. NOLOAD keeps it out of the file, as .bss is. */
SECTIONS
{
  .zone_bytes (NOLOAD) : { *(.zone_bytes) }
}
INSERT AFTER .bss;
