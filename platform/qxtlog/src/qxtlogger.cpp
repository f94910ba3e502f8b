/*
 * Keeps one process-wide list of named engines and one queue of records. log() appends each record
 * under queueLock_; on the GUI thread, or with no application object, drain() delivers the whole
 * queue at once. From any other thread a single drain is posted to the GUI thread, and
 * drainPosted_ keeps it to one until a drain finds the queue empty. deliver() hands each record to
 * every registered engine whose switch and level admit it. It does this under enginesLock_, which
 * is recursive so an engine may add or remove engines while it writes.
 */
#include "qxtlogger.h"

#include "qxtloggerengine.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

#include "base/post_call.h"

QxtLogger::QxtLogger() = default;

// The function-local static is initialised once even when first calls race, and the object is
// never deleted.
QxtLogger *QxtLogger::getInstance() {
    // Lives until the process ends, so engines and late log calls never see a dead logger.
    static QxtLogger *instance = new QxtLogger;
    return instance;
}

// Fails with nothing changed when the name is already listed or the same engine is listed under
// any name. An engine that reports itself uninitialised is initialised here, still under the lock.
bool QxtLogger::addLoggerEngine(const QString &name, QxtLoggerEngine *engine) {
    if (!engine) return false;
    std::lock_guard<std::recursive_mutex> guard(enginesLock_);
    const bool taken = std::any_of(engines_.begin(), engines_.end(), [&](const auto &e) {
        return e.first == name || e.second == engine;
    });
    if (taken) return false;
    engines_.emplace_back(name, engine);
    if (!engine->isInitialized()) engine->initLoggerEngine();
    return true;
}

// Removes every entry with this name; an unknown name leaves the list unchanged.
void QxtLogger::removeLoggerEngine(const QString &name) {
    std::lock_guard<std::recursive_mutex> guard(enginesLock_);
    engines_.erase(std::remove_if(engines_.begin(), engines_.end(),
                                  [&](const auto &e) { return e.first == name; }),
                   engines_.end());
}

void QxtLogger::removeLoggerEngine(QxtLoggerEngine *engine) {
    std::lock_guard<std::recursive_mutex> guard(enginesLock_);
    engines_.erase(std::remove_if(engines_.begin(), engines_.end(),
                                  [&](const auto &e) { return e.second == engine; }),
                   engines_.end());
}

// Returns the first engine listed under this name, or null when there is none; the logger does not
// own the pointer.
QxtLoggerEngine *QxtLogger::engine(const QString &name) const {
    std::lock_guard<std::recursive_mutex> guard(enginesLock_);
    for (const auto &e : engines_) {
        if (e.first == name) return e.second;
    }
    return nullptr;
}

QStringList QxtLogger::allLoggerEngines() const {
    std::lock_guard<std::recursive_mutex> guard(enginesLock_);
    QStringList names;
    for (const auto &e : engines_) names << e.first;
    return names;
}

// True when there is no application object at all, so such a program gets immediate delivery on
// any thread.
bool QxtLogger::onDeliveryThread() const {
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void QxtLogger::log(LogLevel level, const QList<QVariant> &messages) {
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        queue_.push_back({level, messages});
        // Only the first record after a drain emptied the queue posts a call. Later records ride
        // on that pending drain, which takes everything queued by the time it runs.
        if (!onDeliveryThread() && !drainPosted_) {
            drainPosted_ = true;
            post = true;
        }
    }
    if (post) {
        // Delivered on the GUI thread, where the engines write.
        base::postCallToGui([this] { drain(); });
        return;
    }
    if (onDeliveryThread()) drain();
}

void QxtLogger::flush() {
    if (onDeliveryThread()) drain();
}

void QxtLogger::drain() {
    // Everything queued goes out in queue order; a message logged by an
    // engine while we deliver waits for its turn instead of overtaking.
    if (draining_) return;
    // A nested call from an engine's writeFormatted returns at the check above. Its record is
    // already queued, and this loop delivers it after the current one.
    draining_ = true;
    for (;;) {
        Record record;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (queue_.empty()) {
                // Cleared under the same lock that log() sets it under, so a record queued after
                // this point posts a new drain.
                drainPosted_ = false;
                break;
            }
            record = std::move(queue_.front());
            queue_.pop_front();
        }
        // Delivered after queueLock_ is released, so other threads keep queuing while engines
        // write.
        deliver(record);
    }
    draining_ = false;
}

void QxtLogger::deliver(const Record &record) {
    std::lock_guard<std::recursive_mutex> guard(enginesLock_);
    // Index loop: an engine may remove itself (or another) while writing.
    for (std::size_t i = 0; i < engines_.size(); ++i) {
        QxtLoggerEngine *engine = engines_[i].second;
        if (engine->isInitialized() && engine->isLoggingEnabled() &&
            engine->isLogLevelEnabled(record.level))
            engine->writeFormatted(record.level, record.messages);
    }
}

void QxtLogger::logParts(LogLevel level, std::initializer_list<const QVariant *> parts) {
    QList<QVariant> messages;
    for (const QVariant *part : parts) {
        // Invalid parts, such as the defaults, are dropped: info("a", 1) yields a list of two.
        if (part->isValid()) messages << *part;
    }
    log(level, messages);
}

void QxtLogger::trace(const QVariant &m1, const QVariant &m2, const QVariant &m3,
                      const QVariant &m4) {
    logParts(TraceLevel, {&m1, &m2, &m3, &m4});
}

void QxtLogger::debug(const QVariant &m1, const QVariant &m2, const QVariant &m3,
                      const QVariant &m4) {
    logParts(DebugLevel, {&m1, &m2, &m3, &m4});
}

void QxtLogger::info(const QVariant &m1, const QVariant &m2, const QVariant &m3,
                     const QVariant &m4) {
    logParts(InfoLevel, {&m1, &m2, &m3, &m4});
}

void QxtLogger::warning(const QVariant &m1, const QVariant &m2, const QVariant &m3,
                        const QVariant &m4) {
    logParts(WarningLevel, {&m1, &m2, &m3, &m4});
}

void QxtLogger::error(const QVariant &m1, const QVariant &m2, const QVariant &m3,
                      const QVariant &m4) {
    logParts(ErrorLevel, {&m1, &m2, &m3, &m4});
}

void QxtLogger::critical(const QVariant &m1, const QVariant &m2, const QVariant &m3,
                         const QVariant &m4) {
    logParts(CriticalLevel, {&m1, &m2, &m3, &m4});
}
