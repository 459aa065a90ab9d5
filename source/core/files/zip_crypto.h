// The traditional PKWARE zip encryption (decryption side only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mengine {

// Size of the header that starts every encrypted entry's data.
constexpr size_t kZipCryptoHeaderSize = 12;

class ZipDecrypter {
public:
    explicit ZipDecrypter(const std::string& password);
    // Decrypts in place.
    void decrypt(uint8_t* data, size_t count);
    // Decrypts the 12-byte header and tells whether its last byte matches
    // the check byte (a wrong password fails this 255 times in 256).
    bool checkHeader(uint8_t* header, uint8_t checkByte);

private:
    void updateKeys(uint8_t plain);
    uint32_t keys_[3];
};

}  // namespace mengine
