/*
 * Declares a byte string that owns its storage: copying duplicates the bytes, while moving hands
 * over the pointer and empties the source. Most public members pass straight to private helpers,
 * which the constructors share with the setters. Slices and the plain binary operators return new
 * objects. Setters, resizing, assignments and compound operators change this object and may
 * replace its array, so a pointer taken from data() before such a call must be fetched again.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace Utilities {

// Owned byte string sized exactly to its content. Storage is wiped before it is released.
class Binary
{
public:
    Binary();
    Binary(const Binary& other);
    Binary(Binary&& other) noexcept;
    // A size of 0 means sourceLength; a larger one pads with zeros, after the bytes or, with
    // leftAlign false, before them.
    Binary(const unsigned char* source, unsigned int sourceLength, unsigned int size = 0,
           bool leftAlign = true);
    // An argument of type unsigned char picks this constructor's fill; with the count alone the
    // content is random instead.
    Binary(unsigned int count, unsigned char fill);
    // That many random bytes.
    explicit Binary(unsigned int count);
    // The bytes written in the text as hexadecimal.
    explicit Binary(const std::string& hex);
    // A bare character pointer is no hex text: pass a std::string or a length.
    Binary(const char*) = delete;
    // The length counts characters, not bytes, and must be even: 12 characters give 6 bytes.
    Binary(const char* hex, unsigned int length);
    virtual ~Binary();

    Binary& operator=(const Binary& other);
    Binary& operator=(Binary&& other) noexcept;

    // The source may point into this object's own bytes.
    void set(const unsigned char* source, unsigned int sourceLength, unsigned int size = 0,
             bool leftAlign = true);
    void fromHexString(const std::string& hex);
    void fromHexString(const char* hex, unsigned int length);
    // Upper-case hex digits; separator 0 means none.
    std::string toHexString(char separator = 0) const;

    // With keep false the old content is dropped and fill covers the whole array, not just added
    // bytes.
    void resize(unsigned int size, unsigned char fill, bool keep);
    // New bytes are random.
    void resize(unsigned int size, bool keep);

    unsigned char* data() { return mData; }
    const unsigned char* data() const { return mData; }
    unsigned int length() const { return mLength; }
    // The index must be below length(); no check is made.
    unsigned char& operator[](unsigned int index) { return mData[index]; }
    const unsigned char& operator[](unsigned int index) const { return mData[index]; }

    Binary left(unsigned int count) const;
    Binary mid(unsigned int position, unsigned int count) const;
    Binary right(unsigned int count) const;

    bool operator==(const Binary& other) const;
    bool operator!=(const Binary& other) const { return !(*this == other); }

    Binary operator+(const Binary& other) const;
    Binary& operator+=(const Binary& other);

    Binary operator&(const Binary& other) const;
    Binary operator|(const Binary& other) const;
    Binary operator^(const Binary& other) const;
    Binary& operator&=(const Binary& other);
    Binary& operator|=(const Binary& other);
    Binary& operator^=(const Binary& other);

private:
    enum class Op { And, Or, Xor };

    void _copy(const Binary& other);
    void _move(Binary& other) noexcept;
    void _set(const unsigned char* source, unsigned int sourceLength, unsigned int size,
              bool leftAlign);
    void _fromHexString(const char* hex, std::size_t length);
    void _resize(unsigned int size, unsigned char fill, bool keep);
    void _resize(unsigned int size, bool keep);

    static unsigned char apply(unsigned char a, unsigned char b, Op op);
    Binary combine(const Binary& other, Op op) const;
    Binary& combineInPlace(const Binary& other, Op op);
    void replace(unsigned char* data, unsigned int length) noexcept;

    static unsigned char* allocate(unsigned int length);
    static void release(unsigned char* data, unsigned int length) noexcept;
    static void randomFill(unsigned char* data, unsigned int length);

    // Null exactly when mLength is 0. The initialisers matter, because constructors reach replace,
    // which releases whatever is held here.
    unsigned char* mData = nullptr;
    uint32_t mLength = 0;

    // One lock for all objects, held while randomFill calls RAND_bytes.
    static std::mutex mMutex;
};

} // namespace Utilities
