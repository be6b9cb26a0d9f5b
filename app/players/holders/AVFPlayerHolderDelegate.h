#pragma once
// Sent by the movie holder to a delegate that adopts it.

#include <string>

class Object;

class AVFPlayerHolderDelegate {
public:
    virtual ~AVFPlayerHolderDelegate() = default;
    // On the main thread, once a load finished and the file's path is known. Not sent for a load
    // that a newer one replaced before the main queue got to it.
    virtual void avfPlayerHolderFinishedLoadingFileAtPath(Object* holder, const std::string& path) = 0;
};
