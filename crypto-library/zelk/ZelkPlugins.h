/* Entry points of the Zelk ciphers, usable without the library's registry: give each a
 * CryptoContext whose private_data starts NULL, call init, set the key, run blocks, release.
 * Every entry returns 1 on success; set-key returns 32 for a key length the cipher does not
 * take (32 bytes for Zelk2, 16 for Zelk128) and init returns 6 when memory runs out. */
#ifndef ZELK_PLUGINS_H
#define ZELK_PLUGINS_H

#include "CryptoLibrary.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "zelk2fast": table-driven Zelk2. */
int32_t Zelk2Fast_init(CryptoContext* ctx);
int32_t Zelk2Fast_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length);
int32_t Zelk2Fast_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t Zelk2Fast_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t Zelk2Fast_release(CryptoContext* ctx);

/* "zelk2": the same cipher on row words. */
int32_t zelk2_init(CryptoContext* ctx);
int32_t zelk2_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length);
int32_t zelk2_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t zelk2_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t zelk2_release(CryptoContext* ctx);

/* "zelk": Zelk128. */
int32_t zelk128_init(CryptoContext* ctx);
int32_t zelk128_setkey(CryptoContext* ctx, const unsigned char* key, int32_t length);
int32_t zelk128_encrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t zelk128_decrypt(CryptoContext* ctx, const unsigned char* in, unsigned char* out);
int32_t zelk128_release(CryptoContext* ctx);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_PLUGINS_H */
