// The registration of the static table: every built-in algorithm, filled and listed.
#include "standard/StaticAlgorithms.h"
#ifdef CRLIB_WITH_ZELK
#include "ZelkStaticAlgorithms.h"
#endif

extern "C" {

// Stops at the first descriptor the list refuses; rows added before it stay listed.
int32_t CryptoAddStaticAlgorithms(void) {
    struct Row {
        void (*initialize)(void);
        CryptoAlgDescriptor* descriptor;
    };
    // Rows are added from top to bottom, so this order is the order of registration.
    const Row rows[] = {
        {initialize_3des, &triple_des},
        {initialize_des, &des},
#ifdef CRLIB_WITH_ZELK
        {initialize_zelk128, &zelk128},
#endif
        {initialize_aes, &aes},
        {initialize_aes256, &aes256},
#ifdef CRLIB_WITH_ZELK
        {initialize_zelk2, &zelk2},
        {initialize_Zelk2Fast, &zelk2fast},
#endif
        {initialize_md5, &md5},
        {initialize_sha1, &sha1},
        {initialize_sha256, &sha256},
    };
    for (const Row& row : rows) {
        // Each descriptor must be filled before it is listed, since the list receives a pointer to
        // it.
        row.initialize();
        if (CryptoAddToAlgList(row.descriptor) != 1) {
            return 0;
        }
    }
    return CRYPTO_SUCCESS;
}

}  // extern "C"
