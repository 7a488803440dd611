// The books while start-up still reads their large collections: the one
// gate that keeps anything from seeing them half there.

#include "acc/store_sync.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QScopeGuard>

#include <utility>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

QString StoreCore::booksUnreadMessage()
{
    return u"تعذّرت قراءة الدفاتر كاملة من القرص، فلم يُحفظ شيء. أعد تشغيل البرنامج."_s;
}

QString StoreCore::booksLoadingText()
{
    return u"جارٍ تحميل الدفاتر..."_s;
}

QCoro::Task<> StoreCore::booksReady() const
{
    if (loadingKeys_.isEmpty())
        co_return;
    if (!unread_) {
        // A copy: the store may keep a new promise meanwhile.
        QFuture<void> whole = booksWhole_->future();
        co_await whole;
    }
    // Woken by a reading that failed.
    if (unread_)
        throw AccError(booksUnreadMessage());
}

void StoreCore::wholeBooks() const
{
    if (loadingKeys_.isEmpty() || finishingLoad_)
        return;
    // A reading that failed is not tried again here: what the disk would not
    // give a moment ago is not read on the interface thread at every click.
    if (!unread_) {
        finishingLoad_ = true;
        ++takenAtOnce_;
        const auto done = qScopeGuard([this] { finishingLoad_ = false; });
        if (finishLoadingNow_) {
            try {
                finishLoadingNow_();
            } catch (...) {
                // Left loading: what was not read is never taken as empty.
            }
        }
        if (loadingKeys_.isEmpty())
            return;
        booksNotRead();
    }
    throw AccError(booksUnreadMessage());
}

void StoreCore::booksNowWhole()
{
    finishLoadingNow_ = nullptr;
    if (booksWhole_) {
        booksWhole_->finish();
        booksWhole_.reset();
    }
}

void StoreCore::booksNotRead() const
{
    if (loadingKeys_.isEmpty() || unread_)
        return;
    qWarning() << "the books could not be read whole";
    unread_ = true;
    finishLoadingNow_ = nullptr;
    if (booksWhole_) {
        booksWhole_->finish();
        booksWhole_.reset();
    }
}

void StoreSync::beginBooksLoading(const QStringList &keys, std::function<void()> finishNow)
{
    loadingKeys_ = QSet<QString>(keys.cbegin(), keys.cend());
    unread_ = false;
    if (loadingKeys_.isEmpty())
        return;
    finishLoadingNow_ = std::move(finishNow);
    // Whoever awaits an earlier reading still under way waits for this one.
    if (!booksWhole_) {
        booksWhole_ = std::make_shared<QPromise<void>>();
        booksWhole_->start();
    }
}

StoreSync::LoadedPart StoreSync::buildLoaded(QString key, QList<js::PackedRecord> records)
{
    LoadedPart part;
    part.collection = loadedPackedCollection(withNormalisedPids(std::move(records)), part.newestIdMs);
    // The room for the next records at the front is made here, while the
    // lists are this collection's alone.
    giveFrontRoom(part.collection);
    part.key = std::move(key);
    return part;
}

void StoreSync::adoptLoaded(LoadedPart part)
{
    if (!loadingKeys_.remove(part.key))
        return;
    ++booksGeneration_;
    ++keyWrites_[part.key];
    collections_.insert(part.key, std::move(part.collection));
    raiseIdFloor(part.newestIdMs);
    if (loadingKeys_.isEmpty())
        booksNowWhole();
}

} // namespace vamlor::acc
