/*
 * Encrypts and decrypts small byte arrays with AES-256-GCM under a key file in the data folder.
 * protect() and unprotect() both get the key from keyForCurrentFolder(), which caches it by path
 * and calls loadOrCreateKey() when the path changes. Protected data is laid out as nonce,
 * ciphertext and tag, and unprotect() relies on that order. Failures of the key file or the cipher
 * are reported as an empty array or nullopt, not thrown.
 */
#include "core/platform/secret_protector.h"

#include "core/platform/data_folder.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vamlor::platform {
namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

const QString kKeyFileName = QStringLiteral("secret.key");

// Frees the context on every early return. ctx is null when the allocation failed, so callers test
// it before use; freeing null does nothing.
struct CipherContext
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// write() may take only part of the bytes, so the loop goes on from where it stopped. An
// interruption by a signal is tried again and is no failure.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The key of the file, when the file holds exactly one key. Tightens a mode
// that someone widened, since the key is worth as much as the tokens.
std::optional<QByteArray> readKeyFile(const QByteArray &path, bool *missing)
{
    // O_NOFOLLOW makes the open fail when the key's name is a symbolic link.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    *missing = fd < 0 && errno == ENOENT;
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    // 077 picks the rights of group and others: 0644 gives 044, so the mode is set back to 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    // One byte longer than a key, so that an overlong file shows: it yields 33 bytes and is
    // refused, where a 32-byte buffer would accept its start as the key.
    QByteArray key(kKeyBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, static_cast<size_t>(key.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (got != kKeyBytes)
        return std::nullopt;
    key.truncate(kKeyBytes);
    return key;
}

// Flushes the folder's entry for the file: syncing the file alone does not ensure that its new
// name survives a crash. This is best effort, and a failure is not reported.
void syncFolder(const QByteArray &filePath)
{
    const qsizetype slash = filePath.lastIndexOf('/');
    const QByteArray dir = slash > 0 ? filePath.left(slash) : QByteArray(".");
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Reads the key, creating it on first use. The new key is written in full to a
// private temporary file and then linked into place, so no reader ever sees a
// partial key; link() refuses to replace a key another process made meanwhile.
std::optional<QByteArray> loadOrCreateKey(const QByteArray &path)
{
    bool missing = false;
    if (auto key = readKeyFile(path, &missing))
        return key;

    QByteArray fresh(kKeyBytes, Qt::Uninitialized);
    // The random suffix keeps two processes from picking the same temporary name; should it exist
    // all the same, O_EXCL makes the open fail.
    QByteArray suffix(8, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(fresh.data()), kKeyBytes) != 1 ||
        RAND_bytes(reinterpret_cast<unsigned char *>(suffix.data()), 8) != 1)
        return std::nullopt;
    const QByteArray tmp = path + ".tmp." + suffix.toHex();
    const int fd =
        ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return std::nullopt;
    // The bytes must reach the disk before the file gets its final name, or a crash could leave
    // that name on an incomplete key.
    const bool written = writeAll(fd, fresh) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(tmp.constData());
        return std::nullopt;
    }

    bool placed;
    if (missing) {
        // link() gives the file a second name, so the temporary one is removed whether or not the
        // link was made.
        placed = ::link(tmp.constData(), path.constData()) == 0;
        ::unlink(tmp.constData());
        if (!placed && errno == EEXIST)
            return readKeyFile(path, &missing); // another process was first: use its key
    } else {
        // A damaged key file can unprotect nothing; replace it whole.
        placed = ::rename(tmp.constData(), path.constData()) == 0;
        if (!placed)
            ::unlink(tmp.constData());
    }
    if (!placed)
        return std::nullopt;
    syncFolder(path);
    return fresh;
}

class FileKeyProtector final : public SecretProtector
{
public:
    QByteArray protect(const QByteArray &plain) override
    {
        const auto key = keyForCurrentFolder();
        if (!key)
            return {};
        // GCM ciphertext is as long as its input. For 5 bytes the nonce takes bytes 0 to 11, the
        // ciphertext 12 to 16 and the tag 17 to 32, 33 in all.
        QByteArray out(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
        auto *nonce = reinterpret_cast<unsigned char *>(out.data());
        auto *cipher = nonce + kNonceBytes;
        auto *tag = cipher + plain.size();
        // Each call needs a new nonce: repeating one under the same key breaks GCM's protection.
        if (RAND_bytes(nonce, kNonceBytes) != 1)
            return {};
        CipherContext c;
        int len = 0;
        // The first init only chooses the cipher, because the nonce length must be set before the
        // key and nonce are passed. The tag can be fetched only after the final step.
        if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr,
                               reinterpret_cast<const unsigned char *>(key->constData()), nonce) != 1 ||
            EVP_EncryptUpdate(c.ctx, cipher, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                              static_cast<int>(plain.size())) != 1 ||
            EVP_EncryptFinal_ex(c.ctx, cipher + len, &len) != 1 ||
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
            return {};
        return out;
    }

    std::optional<QByteArray> unprotect(const QByteArray &data) override
    {
        // Empty input protects to 28 bytes, nonce and tag alone, so anything shorter cannot be
        // whole.
        if (data.size() < kNonceBytes + kTagBytes)
            return std::nullopt;
        const auto key = keyForCurrentFolder();
        if (!key)
            return std::nullopt;
        const auto *nonce = reinterpret_cast<const unsigned char *>(data.constData());
        const auto *cipher = nonce + kNonceBytes;
        const int cipherLen = static_cast<int>(data.size() - kNonceBytes - kTagBytes);
        QByteArray tag = data.right(kTagBytes);
        QByteArray plain(cipherLen, Qt::Uninitialized);
        auto *out = reinterpret_cast<unsigned char *>(plain.data());
        CipherContext c;
        int len = 0;
        // The tag must be set before the final step, which checks it. By then plain already holds
        // decrypted bytes, but they are returned only when the check succeeds.
        if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr,
                               reinterpret_cast<const unsigned char *>(key->constData()), nonce) != 1 ||
            EVP_DecryptUpdate(c.ctx, out, &len, cipher, cipherLen) != 1 ||
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
            EVP_DecryptFinal_ex(c.ctx, out + len, &len) != 1)
            return std::nullopt;
        return plain;
    }

private:
    // The key follows the data folder, which tests and the demo move.
    std::optional<QByteArray> keyForCurrentFolder()
    {
        // Asking for the path also creates the data folder, so a new key file has a place to go.
        const QByteArray path = QFile::encodeName(DataFolder::filePath(kKeyFileName));
        QMutexLocker lock(&mutex_);
        // The file is read only for the first key or after the folder has moved. A failed load
        // returns before the assignments, so the cached path and key still belong together.
        if (path != keyPath_ || key_.isEmpty()) {
            const auto key = loadOrCreateKey(path);
            if (!key)
                return std::nullopt;
            key_ = *key;
            keyPath_ = path;
        }
        return key_;
    }

    // Guards keyPath_ and key_, which must change as a pair: key_ is the key of the file at
    // keyPath_.
    QMutex mutex_;
    QByteArray keyPath_;
    QByteArray key_;
};

} // namespace

std::unique_ptr<SecretProtector> SecretProtector::createSystem()
{
    return std::make_unique<FileKeyProtector>();
}

} // namespace vamlor::platform
