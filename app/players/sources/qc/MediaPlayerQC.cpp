#include "app/players/sources/qc/MediaPlayerQC.h"

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/SourceElements.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/kinds/KXPDFFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/SourcePanel.h"
#include "app/players/sources/image/MediaPlayerIMG.h"
#include "app/render/services/RenderContext.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

JEXO_REGISTER_SOURCE_KIND(MediaPlayerQC,
                          (SourceKindTraits{.type = SourceType::Text,
                                            .itemTypes = {kxfiletype::QuartzComposer, kxfiletype::Text}}))

Ref<MediaPlayerQC> MediaPlayerQC::make() {
    Ref<MediaPlayerQC> player = makeObject<MediaPlayerQC>();
    player->finishInit();
    return player;
}

MediaPlayerQC::MediaPlayerQC() = default;

void MediaPlayerQC::finishInit() {
    MediaPlayerText::finishInit();
    if (Ref<gl::Context> shared = RenderContext::sharedContext())
        holder_ = QCCompHolder::initWithFile(std::nullopt, QCCompHolder::kSource, shared, {320, 240});
    if (holder_) holder_->uiBuilder()->setPads(10, 10, 10, 10);
}

void MediaPlayerQC::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (holder_) holder_->prepareToBeDeleted();
    MediaPlayerText::prepareToBeDeleted();
}

bool MediaPlayerQC::textGoesThroughAStyle(const Value& attributes) {
    const Value& stored = attributes.isDictionary() ? attributes["TXTStyleControl"] : Value();
    const Value& chosen = stored["PUB"]["selectedItemName"];
    const std::string name = stored.isDictionary() && !stored.asDictionary().empty()
                                 ? (chosen.isString() ? chosen.asString() : std::string())
                                 : UserDefaults::standard().stringForKey("FileDefaultTextStyle");
    const Ref<AssetMgrTXTIMG> library = name.empty() ? nullptr : AssetMgrTXTIMG::mainInstance();
    const Ref<AssetRefTXTIMG> asset = library ? library->assetWithName(name) : nullptr;
    return asset && asset->isTXT() && asset->type() == AssetRefTXTIMG::kCompositionSceneType;
}

void MediaPlayerQC::loadThroughStyle(const Ref<KXFile>& item, const Value& attributes, bool text) {
    compositionLoading_ = true;
    sizeFilePlayer(attributes);
    MediaPlayerText::eject();
    Ref<FilePlayer> fp = filePlayer();
    holder_->setType(text ? QCCompHolder::kTextSource : QCCompHolder::kImageSource);
    holder_->setFilePlayer(fp);
    composition_ = true;
    Ref<ElementBox> element;
    if (text) {
        // The default style only while the holder has no text yet; its text stays in the file
        // element through the style's load.
        if (!holder_->fileElement()) holder_->loadDefaultTXTSrc();
        element = holder_->txtSrcElement();
        if (Ref<FileElement> file = holder_->createTXTFileElement()) {
            const Value& given = attributes.isDictionary() ? attributes["TXTString"] : Value();
            if (given.isString())
                file->setContentsFromString(given.asString());
            else if (auto textFile = std::dynamic_pointer_cast<KXTextFile>(item); textFile && textFile->stringValue())
                file->loadFile(textFile);
        }
    } else {
        // The picture is the image source's, handed to the style at each render.
        if (Ref<MediaPlayerIMG> images = fp ? fp->srcIMG() : nullptr) images->prepareBufferForFile(item);
        element = holder_->imgSrcElement() ? holder_->imgSrcElement() : holder_->createIMGSrcElement();
    }
    auto source = std::dynamic_pointer_cast<SourceElement>(element);
    const Value& style = attributes.isDictionary() ? attributes[text ? "TXTStyleControl" : "IMGStyleControl"] : Value();
    if (source && style.isDictionary() && !style.asDictionary().empty()) source->loadSnapshot(style, false);
    // Chooses the first style when none is, and has the holder load the chosen one.
    if (source) source->bang();
    styleLoading_ = true;
    loadAttributesFromDictionary(attributes);
    styleLoading_ = false;
    resetFilePlayerForNewItem();
    compositionLoading_ = false;
}

void MediaPlayerQC::setValueForAttributeKey(const Value& value, const std::string& key) {
    // A style load has chosen its style already; outside one the value changes it.
    if (styleLoading_ && (key == "TXTStyleControl" || key == "IMGStyleControl")) return;
    if (composition_) {
        MediaPlayer::setValueForAttributeKey(value, key);
        return;
    }
    MediaPlayerText::setValueForAttributeKey(value, key);
}

void MediaPlayerQC::loadFile(const Ref<KXFile>& item, const Value& attributes) {
    if (deleted()) return;
    const int64_t type = item ? item->type() : kxfiletype::Base;
    if (holder_ && (type == kxfiletype::Image || (type == kxfiletype::Text && textGoesThroughAStyle(attributes)))) {
        loadThroughStyle(item, attributes, type == kxfiletype::Text);
        return;
    }
    if (!item || item->type() != kxfiletype::QuartzComposer) {
        // A text item leaves no composition behind it.
        if (composition_.exchange(false) && holder_) holder_->useFile(std::nullopt);
        MediaPlayerText::loadFile(item, attributes);
        return;
    }
    compositionLoading_ = true;
    sizeFilePlayer(attributes);
    const std::string path = item->filePath();
    if (!path.empty() && holder_) {
        MediaPlayerText::eject();
        holder_->setType(QCCompHolder::kSource);
        holder_->setFilePlayer(filePlayer());
        holder_->useFile(path);
        composition_ = true;
        loadAttributesFromDictionary(attributes);
        resetFilePlayerForNewItem();
    } else if (!holder_) {
        KXLog("\t\terr: no composition host for %s in %s", path.c_str(), "-[MediaPlayerQC loadFile:withAttributes:]");
    }
    compositionLoading_ = false;
}

void MediaPlayerQC::eject() {
    if (deleted()) return;
    if (!composition_.exchange(false)) {
        MediaPlayerText::eject();
        return;
    }
    resetLocalPresets();
    if (holder_) holder_->useFile(std::nullopt);
}

void MediaPlayerQC::setPlayerSize(gfx::Size size) {
    if (deleted()) return;
    if (holder_) holder_->setSize(size);
    MediaPlayerText::setPlayerSize(size);
}

Ref<KXFrame> MediaPlayerQC::allocAndRenderFrame() {
    if (deleted()) return nullptr;
    if (!composition_) return MediaPlayerText::allocAndRenderFrame();
    if (!holder_) return nullptr;
    Ref<FilePlayer> fp = filePlayer();
    if (holder_->type() == QCCompHolder::kImageSource && fp) {
        // The image source's picture of this moment goes to the style's image input.
        const std::optional<std::string> input = holder_->portNames().imgSrcFile;
        Ref<MediaPlayerIMG> images = input ? fp->srcIMG() : nullptr;
        if (Ref<KXFrame> picture = images ? images->allocAndRenderFrame() : nullptr; picture && picture->img())
            holder_->setBufferForInputKey(picture->img(), *input);
    }
    Ref<KXFrame> frame = holder_->allocAndRenderFrameSized(fp ? fp->playerSize() : holder_->scene()->size());
    if (frame && frame->img()) KXBufferPool::timestampThisBuffer(frame->img());
    return frame;
}

void MediaPlayerQC::setLayerMode(bool flag) {
    MediaPlayerText::setLayerMode(flag);
    if (holder_) holder_->setLayerMode(flag);
}

void MediaPlayerQC::setUIItemDescription(const std::string& description) {
    MediaPlayerText::setUIItemDescription(description);
    if (holder_) holder_->setUIItemDescription(description);
}

Value MediaPlayerQC::valueAtKeyPath(const std::string& keyPath) {
    return composition_ ? Value() : MediaPlayerText::valueAtKeyPath(keyPath);
}

bool MediaPlayerQC::setValueAtKeyPath(const Value& value, const std::string& keyPath) {
    return composition_ ? true : MediaPlayerText::setValueAtKeyPath(value, keyPath);
}

Ref<Object> MediaPlayerQC::objectAtKeyPath(const std::string& keyPath) {
    if (!composition_) return MediaPlayerText::objectAtKeyPath(keyPath);
    if (!holder_) return nullptr;
    if (keyPath == "filterHolder.uiBuilder") return holder_->uiBuilder();
    if (keyPath == "filterHolder.fileElement") return holder_->fileElement();
    if (keyPath == "filterHolder.txtSrcElement") return holder_->txtSrcElement();
    if (keyPath == "filterHolder.imgSrcElement") return holder_->imgSrcElement();
    return nullptr;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayerQC::fileAttributes() {
    if (!composition_) return MediaPlayerText::fileAttributes();
    std::vector<Ref<FileAttributeDescriptor>> list =
        SourcePanel::descriptors("kKXMediaPlayerQCLocalPresetItemAttribute", "QCUIBuilder", "uiBuilderQC");
    if (!holder_ || holder_->uiBuilder()->keys().empty()) list.resize(1);
    // A style's own elements, between the presets and the source controls.
    using Desc = FileAttributeDescriptor;
    std::vector<Ref<FileAttributeDescriptor>> style;
    if (holder_ && holder_->type() == QCCompHolder::kTextSource) {
        Ref<Desc> file = Desc::attributeWithKey("TXTFileElement", "filterHolder.fileElement", "Text String", 3, {});
        Ref<Desc> chosen = Desc::attributeWithKey("TXTStyleControl", "filterHolder.txtSrcElement", "Text Style", 3, {});
        style = {
            Desc::attributeWithKey("txtFileElementGroup", "filterHolder.fileElement", "Player Controls", 1, {file}),
            Desc::attributeWithKey("txtSrcElementGroup", "filterHolder.txtSrcElement", "Text Style", 1, {chosen})};
    } else if (holder_ && holder_->type() == QCCompHolder::kImageSource) {
        Ref<Desc> chosen =
            Desc::attributeWithKey("IMGStyleControl", "filterHolder.imgSrcElement", "Image Player - QC", 3, {});
        style = {Desc::attributeWithKey("imgSrcElementGroup", "filterHolder.imgSrcElement", "Image Player - QC", 1,
                                        {chosen})};
    }
    list.insert(list.begin() + std::min<size_t>(1, list.size()), style.begin(), style.end());
    return list;
}

Value MediaPlayerQC::createSnapshot() {
    if (!composition_) return MediaPlayerText::createSnapshot();
    Value snap = MediaPlayer::createSnapshot();
    if (holder_) {
        if (Value panel = holder_->uiBuilder()->createSnapshot(); !panel.isNull()) snap.set("uiBuilder", panel);
        if (Value own = holder_->createSnapshot(); own.isDictionary()) snap.set("builtInUIItems", own);
    }
    return snap;
}

void MediaPlayerQC::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (!composition_) {
        MediaPlayerText::loadSnapshot(snap);
        return;
    }
    MediaPlayer::loadSnapshot(snap);
    if (!holder_) return;
    if (snap["uiBuilder"].isDictionary()) holder_->uiBuilder()->loadSnapshot(snap["uiBuilder"]);
    if (snap["builtInUIItems"].isDictionary()) holder_->loadSnapshot(snap["builtInUIItems"]);
}
