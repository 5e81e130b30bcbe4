#pragma once

#include <QByteArray>
#include <QString>

// Data carried inside the program file, named by resource type and resource name.
namespace Resources {
bool exists(const QString &type, const QString &name);
// The resource's bytes; throws GrumbexError when the program file holds no such resource.
QByteArray bytes(const QString &type, const QString &name);
} // namespace Resources
