#pragma once
// Native names and paths at the window's edge: what the toolkit shows and
// hands over as QString, what the file system takes as NativePath.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

#include "text/NativePath.h"
#include "text/Codec.h"

// A path the user typed or a dialog returned.
inline ulmaro::NativePath NativeOf(const QString& path) {
  return ulmaro::NativePath(QFile::encodeName(path).toStdString());
}

// A local file URL's path as its bytes: the escapes of a name stored in
// GBK are no UTF-8, which toLocalFile() would turn into marks.
inline ulmaro::NativePath NativeOfLocalUrl(const QUrl& url) {
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return ulmaro::NativePath(bytes.toStdString());
}

// For display: bytes that are not UTF-8 show as U+FFFD, so never convert
// the shown text back; keep the NativePath (NativeData) instead.
inline QString ShownUtf8(std::string_view utf8) { return QString::fromStdString(ulmaro::Utf8Lossy(utf8)); }
// The same for a name or path on disk, where a component stored in GBK
// (unpacked from an archive made under a Chinese Windows) shows decoded.
inline QString ShownNative(ulmaro::NativeView native) {
  if (ulmaro::IsValidUtf8(native.bytes())) return QString::fromStdString(std::string(native.bytes()));
  ulmaro::DiskForm form;
  return QString::fromStdString(ulmaro::GbToUtf8Lossy(ulmaro::ReadDiskPath(native, form)));
}

// The exact bytes, kept in an item's data, and back.
inline QByteArray NativeData(ulmaro::NativeView native) {
  return QByteArray(native.bytes().data(), static_cast<qsizetype>(native.size()));
}
inline ulmaro::NativePath NativeOfData(const QByteArray& data) {
  return ulmaro::NativePath(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
}
