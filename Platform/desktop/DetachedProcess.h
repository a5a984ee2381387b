#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

// A program started to outlive this one (not a child that ends with it), held by a process file
// descriptor: a later check or signal reaches exactly the process that was started, never
// another one that got its process id after it ended.
class DetachedProcess {
public:
    // Starts `program` with `arguments` in `workingDirectory`; null, with `error` set, when it
    // cannot be started.
    static std::unique_ptr<DetachedProcess> start(const QString& program,
        const QStringList& arguments, const QString& workingDirectory, QString& error);
    ~DetachedProcess();
    DetachedProcess(const DetachedProcess&) = delete;
    DetachedProcess& operator=(const DetachedProcess&) = delete;

    qint64 processId() const { return processId_; }
    // Whether the process has not ended yet. False also where the system cannot hold a process
    // by a descriptor (kernels before 5.3): nothing can then be said of it safely.
    bool isRunning() const;
    // Asks the process to end (SIGTERM); false when it has ended already or cannot be reached.
    bool terminate();
    // Waits up to `milliseconds` for the process to end; true when it has.
    bool waitForEnd(int milliseconds) const;
    // A descriptor that becomes readable when the process ends (for a socket notifier), owned by
    // this object; -1 where the system cannot hold a process by a descriptor.
    int endDescriptor() const { return descriptor_; }

private:
    DetachedProcess(qint64 processId, int descriptor);

    qint64 processId_ = 0;
    int descriptor_ = -1;
};

} // namespace platform
