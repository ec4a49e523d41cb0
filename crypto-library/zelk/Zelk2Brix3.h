/* Zelk2 block functions for the second-generation token library. They return 0 on success. */
#ifndef ZELK2_BRIX3_H
#define ZELK2_BRIX3_H

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates a 256-byte cipher context into *context; 0, or 6 when memory runs out. */
int zelk2_init_Brix3(void** context);
/* Wipes and frees the context; 0. */
int zelk2_release_Brix3(void* context);
/* Expands a 32-byte key into the context; any other length returns 32 and changes nothing. */
int zelk2_setkey_Brix3(void* context, const unsigned char* key, int keyLength);
/* One 16-byte block; non-zero (32) when the context is null or holds no key. */
int zelk2_encrypt_Brix3(void* context, const unsigned char* in, unsigned char* out);
int zelk2_decrypt_Brix3(void* context, const unsigned char* in, unsigned char* out);

#ifdef __cplusplus
}
#endif

#endif /* ZELK2_BRIX3_H */
