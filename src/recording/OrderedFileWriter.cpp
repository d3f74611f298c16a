/*
 * Writes files in the order they were queued, either inline on the caller's thread or on one
 * worker thread that the constructor starts when `background` is true. enqueue and enqueueLatest
 * push Jobs under m_mutex and wake the worker. workerLoop takes one job at a time and runs its
 * encoder and writeWhole with the mutex released. While it does, the job is counted in m_busy, so
 * pending, waitForRoom and waitIdle still see it as unfinished. Failures from the worker are
 * parked in m_failures and handed to the handler on the owner's thread, either by a queued
 * deliverFailures call or by waitIdle.
 */
#include "recording/OrderedFileWriter.h"

#include "common/SafeSave.h"

#include <chrono>

OrderedFileWriter::OrderedFileWriter(bool background, QObject* parent)
    : QObject(parent), m_background(background) {
    // The thread is started in the body, once every member it touches has been constructed.
    if (m_background)
        m_worker = std::thread([this] { workerLoop(); });
}

OrderedFileWriter::~OrderedFileWriter() {
    // Inline mode has no thread to stop or join.
    if (!m_background)
        return;
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so the worker's wait predicate cannot miss it between
        // checking and sleeping.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join(); // the worker empties the queue before it ends
}

bool OrderedFileWriter::writeWhole(const QString& path, const QByteArray& bytes, QString* reason) {
    const safesave::Result result = safesave::SaveWhole(path, bytes);
    if (!result.ok && reason)
        *reason = result.reason;
    return result.ok;
}

std::optional<OrderedFileWriter::Failure> OrderedFileWriter::run(const Job& job) {
    // A job without an encoder fails with a fixed reason rather than writing an empty file.
    const EncodedFile encoded =
        job.encode ? job.encode() : EncodedFile{{}, QStringLiteral("нет изображения")};
    if (!encoded.error.isEmpty())
        return Failure{job.path, encoded.error};
    QString reason;
    if (!writeWhole(job.path, encoded.bytes, &reason))
        return Failure{job.path, reason};
    return std::nullopt;
}

void OrderedFileWriter::enqueue(const QString& path, FileEncoder encode) {
    if (!m_background) {
        // In inline mode a failure goes straight to the handler; nothing is parked in m_failures.
        if (auto failure = run(Job{path, std::move(encode)}); failure && m_onFailure)
            m_onFailure(*failure);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Job{path, std::move(encode)});
    }
    m_wake.notify_one();
}

void OrderedFileWriter::enqueueLatest(const QString& path, const QByteArray& bytes) {
    FileEncoder encode = [bytes] { return EncodedFile{bytes, {}}; };
    if (!m_background) {
        enqueue(path, std::move(encode));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // A job the worker has already taken is no longer in m_queue, so it is still written and
        // then overwritten by this one. Jobs from plain enqueue for the same path are never
        // dropped. Example: two calls for one path before the worker reaches the first leave a
        // single job, the second, at the back of the queue.
        std::erase_if(m_queue,
                      [&path](const Job& job) { return job.replaceable && job.path == path; });
        m_queue.push_back(Job{path, std::move(encode), true});
    }
    m_wake.notify_one();
}

bool OrderedFileWriter::waitForRoom(int limit, int ms) {
    if (!m_background)
        return true;
    std::unique_lock lock(m_mutex);
    // The job being written counts too: with limit 3, two queued jobs plus one in progress keep
    // this waiting.
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms),
                           [this, limit] { return int(m_queue.size()) + m_busy < limit; });
}

int OrderedFileWriter::pending() const {
    std::lock_guard lock(m_mutex);
    return int(m_queue.size()) + m_busy;
}

void OrderedFileWriter::waitIdle() {
    if (m_background) {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
    }
    // This runs after the queue drains, and in inline mode as well, so failures still parked by
    // the worker reach the handler before returning even when the queued delivery has not run yet.
    deliverFailures();
}

void OrderedFileWriter::workerLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // The queue is empty here only when m_stopping is set, so jobs queued before the
        // destructor are still written.
        if (m_queue.empty())
            return; // stopping, nothing left
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
        // The lock is released while encoding and writing so that producers can keep queueing
        // meanwhile.
        lock.unlock();
        std::optional<Failure> failure = run(job);
        job = {}; // the picture is released here, written or not
        lock.lock();
        if (failure)
            noteFailure(std::move(*failure));
        // m_busy drops only after the failure is recorded, so waitIdle cannot return before
        // noteFailure has stored it.
        --m_busy;
        m_idle.notify_all();
    }
}

// Called with the mutex held, on the worker.
void OrderedFileWriter::noteFailure(Failure failure) {
    m_failures.push_back(std::move(failure));
    // The call is queued to the owner's event loop. Several failures may schedule several calls,
    // and a call that finds m_failures empty does nothing.
    QMetaObject::invokeMethod(this, &OrderedFileWriter::deliverFailures, Qt::QueuedConnection);
}

void OrderedFileWriter::deliverFailures() {
    std::vector<Failure> failures;
    {
        std::lock_guard lock(m_mutex);
        failures.swap(m_failures);
    }
    if (m_onFailure) {
        for (const Failure& failure : failures)
            m_onFailure(failure);
    }
}
