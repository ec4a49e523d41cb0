#pragma once

// The Cryptoki types, functions and constants, from p11-kit's header.
#include <p11-kit/pkcs11.h>
