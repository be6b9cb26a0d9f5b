#pragma once
// The represented object of a menu item that stands for a library item: the item's path,
// which the receiver looks up in the file manager.

#include <string>

#include "platform/foundation/Object.h"

class KXFilePathObject : public Object {
public:
    static Ref<KXFilePathObject> make(std::string path) { return makeObject<KXFilePathObject>(std::move(path)); }
    const std::string& path() const { return path_; }
    std::string description() const override { return path_; }

protected:
    explicit KXFilePathObject(std::string path) : path_(std::move(path)) {}
    friend struct ::ObjectFactory;

private:
    const std::string path_;
};
