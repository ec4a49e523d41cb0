/* Statically registered standard algorithms: descriptor globals and the functions that fill them. */
#ifndef CRYPTO_STATIC_ALGORITHMS_H
#define CRYPTO_STATIC_ALGORITHMS_H

#include "CryptoLibrary.h"

#ifdef __cplusplus
extern "C" {
#endif

extern CryptoAlgDescriptor triple_des;
extern CryptoAlgDescriptor des;
extern CryptoAlgDescriptor aes;
extern CryptoAlgDescriptor aes256;
extern CryptoAlgDescriptor md5;
extern CryptoAlgDescriptor sha1;
extern CryptoAlgDescriptor sha256;

/* Each clears kind and name, then sets every other field of its global
 * (use count 0, library handle and list links NULL). */
void initialize_3des(void);
void initialize_des(void);
void initialize_aes(void);
void initialize_aes256(void);
void initialize_md5(void);
void initialize_sha1(void);
void initialize_sha256(void);

#ifdef __cplusplus
}
#endif

#endif /* CRYPTO_STATIC_ALGORITHMS_H */
