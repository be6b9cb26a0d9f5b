#pragma once
// A corner-pin quad: four corners in the parent's pixels (y up) that editors, the vertex
// inspector, remote control and snapshots move, reported to a delegate that copies them into
// the layer's compositee. In rectangle mode moving one corner moves its neighbours so the
// corners stay an axis-aligned rectangle. Multi-corner updates run under one lock, so a
// reader of the corners never sees half of one.

#include <array>
#include <mutex>

#include "app/render/quads/CompositeeQuadVertex.h"

class CompositeeQuad;

class CompositeeQuadDelegate {
public:
    virtual ~CompositeeQuadDelegate() = default;
    virtual void compositeeQuadUpdated(CompositeeQuad* quad) = 0;
    virtual void compositeeQuadNeedsRedraw(CompositeeQuad* quad) = 0;
};

inline constexpr const char* KXRedrawCompQuadNotification = "KXRedrawCompQuadNotification";

class CompositeeQuad : public Object, public CompositeeQuadVertexDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<CompositeeQuad> create();
    void prepareToBeDeleted() override;

    // {"tl", "tr", "bl", "br"}: the corners' snapshots; a missing corner is reset.
    Value createSnapshot() const;
    void loadSnapshot(const Value& snapshot);
    // {"tl", "tr", "bl", "br"}: the corners as point strings. Setting needs all four (valid);
    // it tells the delegate once.
    Value vertices() const;
    void setVertices(const Value& vertices);
    // Corners to the rectangle's (negative sizes allowed); the delegate is not told.
    void setRect(const gfx::Rect& rect);
    // x, y of bottom-left, bottom-right, top-right, top-left.
    void copyVerticesToArray(float* eight) const;
    gfx::Rect calculateBoundingRect() const;

    void compQuadVertexUpdated(CompositeeQuadVertex* vertex) override;
    void compQuadVertexInspectUpdated(CompositeeQuadVertex* vertex) override;
    void bangDelegate();
    void setUIItemDescription(const std::string& description);

    // 1..4 top-left, top-right, bottom-left, bottom-right alone; 0 or −1 uninspects them.
    void inspectVertexAtIndex(int index);
    void inspectAllVertices();
    void inspectAllVerticesToo();
    void uninspectAllVertices();
    std::vector<Ref<CompositeeQuadVertex>> inspectedVertices() const;
    int inspectedVerticesCount() const;
    void resetToDefault();

    Ref<CompositeeQuadVertex> topLeft() const { return corner(0); }
    Ref<CompositeeQuadVertex> topRight() const { return corner(1); }
    Ref<CompositeeQuadVertex> botLeft() const { return corner(2); }
    Ref<CompositeeQuadVertex> botRight() const { return corner(3); }
    void setDelegate(const WeakRef<CompositeeQuadDelegate>& delegate);
    bool rectMode() const { return rectMode_.load(); }
    void setRectMode(bool flag) { rectMode_ = flag; }

    // The overlay colours ("vertexColor", "inspVertexColor", "overQuadColor" and their
    // "output…" forms), the defaults merged with the stored colour set. Readers get an
    // immutable copy; a change publishes a new one and posts KXRedrawCompQuadNotification.
    static std::shared_ptr<const Value> compQuadColorDict();
    static void setCompQuadColor(const std::string& key, const Value& color);
    // The colours of a stored "compQuadColorDict" over the current ones (known keys holding a
    // colour only), published at once with one notification.
    static void mergeStoredCompQuadColors(const Value& stored);
    static Value defaultCompQuadColorDict();

protected:
    CompositeeQuad() = default;

private:
    static constexpr const char* kKeys[4] = {"tl", "tr", "bl", "br"};
    Ref<CompositeeQuadVertex> corner(int i) const;
    std::array<Ref<CompositeeQuadVertex>, 4> corners() const;

    std::atomic<bool> deleted_{false};
    std::atomic<bool> rectMode_{false};
    mutable std::mutex delegateLock_;
    WeakRef<CompositeeQuadDelegate> delegate_;
    mutable std::mutex valLock_;  // corner references and multi-corner updates
    std::array<Ref<CompositeeQuadVertex>, 4> corners_;
};
