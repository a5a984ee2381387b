/*
 * Remembers icons in two dictionaries, by path and by extension, so that rows can get an image on
 * any thread without asking the desktop. The public fetch and save methods go through two private
 * helpers, in which a semaphore guards each dictionary access. The shared instance is reached
 * through an atomic pointer, and a mutex covers creating and replacing it.
 */
#include "Dragnet/results/UINodeIconCache.h"

#include "Dragnet/results/ImageExtensions.h"
#include "Platform/desktop/FileIcons.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <mutex>

namespace trawler {

namespace {

    bool onGuiThread()
    {
        const QCoreApplication* application = QCoreApplication::instance();
        return application && QThread::currentThread() == application->thread();
    }

    QImage themeFolderIcon(QSize size)
    {
        return onGuiThread() ? platform::fileIcons()->folderIcon(size) : QImage();
    }

    std::mutex sharedMutex;
    std::shared_ptr<UINodeIconCache> sharedOwner;
    std::atomic<UINodeIconCache*> sharedCache { nullptr };

} // namespace

UINodeIconCache::UINodeIconCache()
    : folderIconFullSize(themeFolderIcon({}))
    , folderIconSmall(resize(themeFolderIcon(QSize(16, 16)), QSizeF(16, 16)))
{
}

UINodeIconCache& UINodeIconCache::shared()
{
    // The acquire load pairs with the release stores below, so a thread that sees the pointer also
    // sees the finished cache.
    if (UINodeIconCache* cache = sharedCache.load(std::memory_order_acquire))
        return *cache;
    std::lock_guard guard(sharedMutex);
    if (!sharedOwner) {
        // The static reference keeps the first cache alive while another one replaces it. After
        // replaceShared with null, the atomic pointer is null and the next call puts this one
        // back.
        static const std::shared_ptr<UINodeIconCache> first = std::make_shared<UINodeIconCache>();
        sharedOwner = first;
    }
    sharedCache.store(sharedOwner.get(), std::memory_order_release);
    return *sharedOwner;
}

void UINodeIconCache::replaceShared(std::shared_ptr<UINodeIconCache> cache)
{
    std::lock_guard guard(sharedMutex);
    sharedOwner = std::move(cache);
    sharedCache.store(sharedOwner.get(), std::memory_order_release);
}

QImage UINodeIconCache::fetch(const Dictionary& dictionary, std::string_view key)
{
    if (key.empty())
        return {};
    lock.wait();
    const auto found = dictionary.find(key);
    // QImage shares its pixels between copies, so the copy made under the semaphore is cheap.
    QImage icon = found == dictionary.end() ? QImage() : found->second;
    lock.signal();
    return icon;
}

void UINodeIconCache::save(Dictionary& dictionary, const QImage& icon, std::string_view key)
{
    if (key.empty())
        return;
    lock.wait();
    dictionary.insert_or_assign(std::string(key), icon);
    lock.signal();
}

QImage UINodeIconCache::fetchIconFromCacheForPath(std::string_view path)
{
    return fetch(pathIconCache, path);
}

QImage UINodeIconCache::fetchIconFromCacheForExtension(std::string_view extension)
{
    return fetch(extensionIconCache, extension);
}

void UINodeIconCache::saveIconToCacheForPath(const QImage& icon, std::string_view path)
{
    save(pathIconCache, icon, path);
}

void UINodeIconCache::saveIconToCacheForExtension(const QImage& icon, std::string_view extension)
{
    save(extensionIconCache, icon, extension);
}

} // namespace trawler
