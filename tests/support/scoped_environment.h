#pragma once
// Environment variables changed for one test and put back as they were when the object goes.
// Change them before any thread of the program under test starts.

#include <QByteArray>
#include <QtGlobal>

#include <string>
#include <vector>

namespace pw::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet) qputenv(it->name.c_str(), it->value);
            else qunsetenv(it->name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const char* name, const QByteArray& value) {
        Save(name);
        qputenv(name, value);
    }
    void Unset(const char* name) {
        Save(name);
        qunsetenv(name);
    }

private:
    struct Saved {
        std::string name;
        bool wasSet;
        QByteArray value;
    };
    void Save(const char* name) {
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    std::vector<Saved> saved_;
};

}  // namespace pw::test
