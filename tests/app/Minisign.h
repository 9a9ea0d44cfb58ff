#pragma once
// A minisign key pair made for a test, and the files minisign writes with it: the public
// key and detached signatures of the prehashed kind ("ED"), or of the legacy kind.
#include <QByteArray>
#include <QString>

#include <cstdlib>

#include <sodium.h>

struct Signer {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    QByteArray id = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    Signer() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk, sk);
    }
    QString publicKey() const {
        return "untrusted comment: minisign public key\n" +
               QString::fromLatin1(
                   ("Ed" + id + QByteArray(reinterpret_cast<const char*>(pk), 32)).toBase64());
    }
    QByteArray sign(const QByteArray& content, const QByteArray& comment, const char* alg = "ED") const {
        unsigned char hash[64];
        crypto_generichash(hash, 64, reinterpret_cast<const unsigned char*>(content.constData()),
                           size_t(content.size()), nullptr, 0);
        unsigned char sig[64];
        crypto_sign_detached(sig, nullptr, hash, 64, sk);
        const QByteArray sigBytes(reinterpret_cast<const char*>(sig), 64);
        const QByteArray global = sigBytes + comment;
        unsigned char gsig[64];
        crypto_sign_detached(gsig, nullptr, reinterpret_cast<const unsigned char*>(global.constData()),
                             size_t(global.size()), sk);
        return "untrusted comment: signature from minisign secret key\n" + (alg + id + sigBytes).toBase64() +
               "\ntrusted comment: " + comment + "\n" +
               QByteArray(reinterpret_cast<const char*>(gsig), 64).toBase64() + "\n";
    }
};

inline QByteArray hashOf(const QByteArray& content) {
    QByteArray hash(64, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), 64,
                       reinterpret_cast<const unsigned char*>(content.constData()), size_t(content.size()),
                       nullptr, 0);
    return hash;
}
