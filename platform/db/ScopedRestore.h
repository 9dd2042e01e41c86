#pragma once
// A member set for a scope and put back on leaving it, also when a handler
// throws.

namespace db {

template <typename T> class Restore {
public:
    Restore(T &target, T value) : m_target(target), m_saved(target) { m_target = value; }
    ~Restore() { m_target = m_saved; }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &m_target;
    T m_saved;
};

} // namespace db
