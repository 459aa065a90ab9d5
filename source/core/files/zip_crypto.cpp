/*
 * Decrypts data in the traditional zip scheme. Three 32-bit keys start from fixed values and are
 * stirred with each password byte. Each data byte is then XORed with a byte derived from the third
 * key, and the keys are stirred with the recovered plain byte, so bytes must be decrypted in
 * stream order.
 */
#include "core/files/zip_crypto.h"

#include <zlib.h>

namespace mengine {
namespace {

uint32_t crcStep(uint32_t crc, uint8_t byte) {
    // zlib's CRC-32 table, used for one byte-at-a-time steps.
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

ZipDecrypter::ZipDecrypter(const std::string& password) : keys_{0x12345678u, 0x23456789u, 0x34567890u} {
    for (unsigned char c : password) updateKeys(c);
}

void ZipDecrypter::updateKeys(uint8_t plain) {
    keys_[0] = crcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

void ZipDecrypter::decrypt(uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t temp = (keys_[2] & 0xFFFF) | 2;
        uint8_t plain = data[i] ^ static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
        updateKeys(plain);
        data[i] = plain;
    }
}

bool ZipDecrypter::checkHeader(uint8_t* header, uint8_t checkByte) {
    decrypt(header, kZipCryptoHeaderSize);
    return header[kZipCryptoHeaderSize - 1] == checkByte;
}

}  // namespace mengine
