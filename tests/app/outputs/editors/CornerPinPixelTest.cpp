// A layer's corner pin set three ways (a drag in the quad editor, a typed coordinate in the
// vertex inspector, an OSC value through a vertex receiver) moves the same vertices, and the
// composited output puts the test pattern where the homography of the final corners says.

#include <gtest/gtest.h>

#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/render/quads/CompositeeQuadVertexInspector.h"
#include "app/render/services/QuadHomography.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "tests/app/render/RenderTestSupport.h"

namespace {
using namespace rendertest;

// What the composition tab does with a quad's changes: the layer lands on its corners.
class PinToLayer : public Object, public CompositeeQuadDelegate {
public:
    explicit PinToLayer(Ref<Layer> layer) : layer_(std::move(layer)) {}
    void compositeeQuadUpdated(CompositeeQuad* quad) override {
        std::array<float, 8> v{};
        quad->copyVerticesToArray(v.data());
        layer_->compController()->setQuadVertices(v);
        layer_->compController()->setUseQuad(true);
    }
    void compositeeQuadNeedsRedraw(CompositeeQuad*) override {}

private:
    Ref<Layer> layer_;
};

gfx::Point mapThrough(const quads::Matrix& m, gfx::Point p) {
    const double w = m[3] * p.x + m[7] * p.y + m[15];
    return {(m[0] * p.x + m[4] * p.y + m[12]) / w, (m[1] * p.x + m[5] * p.y + m[13]) / w};
}

class CornerPinPixelTest : public CanvasTest {};
}  // namespace

TEST_F(CornerPinPixelTest, EditorInspectorAndOSCMoveTheCornersAndThePixelsFollow) {
    Ref<Layer> layer = Layer::create();
    layer->srcController()->setFilePlayer(ColorFrameSource::makeTestPattern({64, 48}));
    layer->setLayerSize({64, 48});
    ASSERT_TRUE(layer->setLayerName("Pinned"));
    layer->compController()->setSizeMode(2);
    c->insertLayers({layer}, 0, nullptr);
    const Picture flat = renderMainOutput();  // the pattern on the whole canvas

    auto quad = CompositeeQuad::create();
    auto pin = std::make_shared<PinToLayer>(layer);
    quad->setDelegate(pin);
    quad->setRect(gfx::Rect(0, 0, 64, 48));
    CompositeeQuadVertex::uninspectAll();
    LayerGroupSpriteManager::setSnapGlobal(false);

    // The editor: 64 x 48 canvas in a 128 x 96 view, canvas (x, y) at view (x + 32, y + 24).
    auto view = CompositeeQuadSpriteView::initWithFrame(gfx::Rect(0, 0, 128, 96));
    view->setCompQuad(quad);
    view->setLastCanvasSize({64, 48});
    view->updateSpritesIfNeeded();
    view->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, {96, 72}));
    view->mouseDragged(ui::Event::mouseEvent(ui::EventType::LeftMouseDragged, {86, 72}));
    view->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, {86, 72}));
    EXPECT_EQ(quad->topRight()->point(), (gfx::Point{54, 48}));

    // The inspector: the top-left corner typed in.
    CompositeeQuadVertex::inspectThisObject(quad->topLeft());
    auto inspector = CompositeeQuadVertex::sharedInspector();
    EXPECT_TRUE(inspector->textFieldUsed(0, "8"));
    EXPECT_TRUE(inspector->textFieldUsed(1, "40"));
    EXPECT_FALSE(inspector->textFieldUsed(1, "nan"));
    CompositeeQuadVertex::uninspectAll();

    // OSC: the bottom-right corner's Y receiver; a value that is not finite is refused.
    auto br = quad->botRight();
    br->resetToDefault();
    br->yRcvr()->setSrcString("/OSC/cornerpin/bry");
    br->yRcvr()->setEnabled(true);
    for (float y : {10.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        auto msg = OSCMessage::createWithAddress("/OSC/cornerpin/bry");
        msg->addFloat(y);
        OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    }
    EXPECT_EQ(br->point(), (gfx::Point{64, 10}));

    std::array<float, 8> corners{};
    quad->copyVerticesToArray(corners.data());
    EXPECT_EQ(corners, (std::array<float, 8>{0, 0, 64, 10, 54, 48, 8, 40}));
    const Picture out = renderMainOutput();
    const quads::Matrix h = quads::quadToQuadHomography({0, 0, 64, 0, 64, 48, 0, 48}, corners);
    for (const gfx::Point src : {gfx::Point{36, 30}, {20, 40}, {52, 20}, {10, 6}, {44, 44}}) {
        const gfx::Point dst = mapThrough(h, {src.x + 0.5, src.y + 0.5});
        const RGBA want = flat.at(int(src.x), int(src.y));
        const RGBA got = out.at(int(std::floor(dst.x)), int(std::floor(dst.y)));
        EXPECT_TRUE(near(got, want, 40)) << "source " << src.x << "," << src.y << " lands at " << dst.x << "," << dst.y
                                         << ": " << got << " not " << want;
    }
    EXPECT_TRUE(near(out.at(62, 46), {0, 0, 0, 255}));  // outside the pinned quad: background
    EXPECT_TRUE(near(out.at(1, 46), {0, 0, 0, 255}));

    br->yRcvr()->setEnabled(false);
    view->prepareToBeDeleted();
    quad->prepareToBeDeleted();
}
