("tab\there" "quote\"in" "back\\slash" "line\nfeed\r\f\b"
 #0b# #7f# |AAE=| "continued \
line" 3:abc 2"\n\t")
