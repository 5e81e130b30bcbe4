#pragma once

#include <QString>

// While Grumbex runs it holds a shared lock on its own program file. The update finisher waits
// for every such lock to be released before it replaces the program file.
class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the shared lock on the file; false when the file cannot be opened or locked.
    bool hold(const QString &programFile);
    void release();

private:
    int m_fd = -1;
};
