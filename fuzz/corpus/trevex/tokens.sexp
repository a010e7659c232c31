(certificate
  (issuer (name alice))
  (subject (name bob "Bob the Builder"))
  (validity (not-before "2024-01-01_00:00:00") (not-after "2025-01-01"))
  (tag (* set read write)) -1 +x a:b "3des" "")
