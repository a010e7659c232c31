("tab\there" "quote\"in" "back\\slash" "line\nfeed\r\f\b"
 #0b# #7f# |AAE=| "continued \
line" 3:abc 2"\n\t"
 "\v\000\040\177\377" "\x00\x7f\xFF\xaB" 3"\101\x42\v")
