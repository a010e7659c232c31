(; a comment first in the list
 a b
 ; between elements
 c (d ; inside a nested list
 e) ; last in the list
)
