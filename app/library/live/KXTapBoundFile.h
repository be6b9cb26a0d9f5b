#pragma once
// The base of items that stand for a tap by name (layer, plug-in and shared-frame taps): the
// item's path is the tap's name, and while loaded it holds a consumer bound to that name.

#include <mutex>

#include "app/library/items/KXFile.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapCarrierProtocol.h"
#include "platform/foundation/Log.h"

class KXTapBoundFile : public KXFile, public TapReceiveDelegateProtocol, public TapCarrierProtocol {
public:
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool allowAutomaticRelinking() const override { return false; }
    void unload() override;
    void prepareToBeDeleted() override;
    void tapReceiveChanged(KXTapReceive& receiver) override;

    Ref<KXTapReceive> receiver() const;
    // The name a player binds to: the bound tap's name, the path while there is no consumer,
    // nullopt while the consumer is unbound.
    std::optional<std::string> receiverName() const override;

protected:
    KXTapBoundFile() = default;
    // A T at `path`, named by its path; nullptr and the class's bail line for an empty path.
    template <class T>
    static Ref<T> makeAtPath(const char* className, const std::string& path) {
        if (path.empty()) {
            KXLog("\t\terr: %s - BAIL", ("-[" + std::string(className) + " initWithPath:]").c_str());
            return nullptr;
        }
        return makeKind<T>(className, [&](T& f) {
            f.generalInit();
            f.setFilePath(path);
            f.setFileName(path);
        });
    }
    // The consumer, made for `name` when there is none (an existing one is renamed to `name`
    // when rename is set); nullptr when none can be made. The item becomes its delegate.
    Ref<KXTapReceive> bindReceiver(const std::string& name, bool rename);
    // The consumer's bound tap name, empty while there is no consumer or it is unbound.
    std::string boundName() const;
    // Takes the bound tap's name as display name and path; a path another kind holds is
    // refused and the item keeps its own.
    void followName(const std::string& name);
    // Detaches and ends the consumer.
    void dropReceiver();

private:
    mutable std::mutex receiverLock_;
    Ref<KXTapReceive> receiver_;
};
