#include "core/platform/secret_protector.h"

#include <dpapi.h>
#include <windows.h>

namespace vamlor::platform {
namespace {

// Ties our blobs to this program: another program of the same user has to know
// it to unprotect them through the same service.
const char kEntropy[] = "vamlor-secret-v1";

DATA_BLOB blobOf(const QByteArray &bytes)
{
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(bytes.constData()));
    return blob;
}

QByteArray takeBlob(DATA_BLOB &blob)
{
    QByteArray out(reinterpret_cast<const char *>(blob.pbData), static_cast<qsizetype>(blob.cbData));
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

// The data protection service of Windows in the current user's scope: the key
// belongs to the user's logon and never lives in our data folder.
class DpapiProtector final : public SecretProtector
{
public:
    QByteArray protect(const QByteArray &plain) override
    {
        DATA_BLOB in = blobOf(plain);
        DATA_BLOB entropy = blobOf(QByteArray(kEntropy));
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"vamlor", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return {};
        return takeBlob(out);
    }

    std::optional<QByteArray> unprotect(const QByteArray &data) override
    {
        if (data.isEmpty())
            return std::nullopt;
        DATA_BLOB in = blobOf(data);
        DATA_BLOB entropy = blobOf(QByteArray(kEntropy));
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        return takeBlob(out);
    }
};

} // namespace

std::unique_ptr<SecretProtector> SecretProtector::createSystem()
{
    return std::make_unique<DpapiProtector>();
}

} // namespace vamlor::platform
