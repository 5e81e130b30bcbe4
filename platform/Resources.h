#pragma once

#include <QByteArray>
#include <QString>

// Data carried inside the program file, named by resource type and resource name.
namespace Resources {
// The resource's bytes; throws GrumbexError when the program file holds no such resource.
QByteArray bytes(const QString &type, const QString &name);
} // namespace Resources
