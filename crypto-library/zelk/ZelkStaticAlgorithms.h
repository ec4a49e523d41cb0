/* The Zelk ciphers' statically registered descriptors and the functions that fill them. */
#ifndef ZELK_STATIC_ALGORITHMS_H
#define ZELK_STATIC_ALGORITHMS_H

#include "CryptoLibrary.h"

#ifdef __cplusplus
extern "C" {
#endif

extern CryptoAlgDescriptor zelk128;
extern CryptoAlgDescriptor zelk2;
extern CryptoAlgDescriptor zelk2fast;

/* Each clears kind and name, then sets every other field of its global
 * (use count 0, library handle and list links NULL). */
void initialize_zelk128(void);
void initialize_zelk2(void);
void initialize_Zelk2Fast(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_STATIC_ALGORITHMS_H */
