([text/plain]"hello world" [image/png]|iVBORw0KGgo=| ["3"]x
 (["a b"]c [d]""))
[charset]utf-8
