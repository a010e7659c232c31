(a (b (c (d (e f g) h) i) j) k ((((x)))) (() ()) ((y z) w))
single
"two words"
