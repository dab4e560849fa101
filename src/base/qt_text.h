#pragma once

#include <string>

#include <QString>

#include "base/text.h"

namespace ortavis::core {

// Windows-1252 domain text to and from what widgets and painters take.
inline QString toQt(const std::string& cp1252) {
    return QString::fromStdString(cp1252ToUtf8(cp1252));
}
inline std::string fromQt(const QString& text) {
    return utf8ToCp1252(text.toStdString());
}

} // namespace ortavis::core
