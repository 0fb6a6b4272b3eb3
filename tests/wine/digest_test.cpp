// The platform's digests (CNG) and Base64 (CryptBinaryToStringA) against the published vectors:
// the very cases the native build runs against OpenSSL.
#include "../unit/digest_test.cpp"
