#pragma once
// The process's time zone for one test: TZ set and read again (tzset), and put back at the end.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pos::prueba {

class ZonaHoraria {
public:
    explicit ZonaHoraria(const char* zona) {
        if (const char* tz = std::getenv("TZ")) antes_ = tz;
        setenv("TZ", zona, 1);
        tzset();
    }
    ~ZonaHoraria() {
        if (antes_) {
            setenv("TZ", antes_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZonaHoraria(const ZonaHoraria&) = delete;
    ZonaHoraria& operator=(const ZonaHoraria&) = delete;

private:
    std::optional<std::string> antes_;
};

}  // namespace pos::prueba
