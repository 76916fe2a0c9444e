// How the picture is drawn: the renderer names real machines report, each
// taken for a software or a hardware one, and LOOPPLAYER_RENDER's say.

#include "casenames.h"
#include "picturepath.h"

#include <gtest/gtest.h>

namespace {

using casenames::PrintTo;

struct RendererCase {
    const char* name;
    const char* renderer;
    bool software;
};

class Renderer : public ::testing::TestWithParam<RendererCase> { };

TEST_P(Renderer, IsTakenForWhatDrawsIt)
{
    // The verdict comes from the name alone, through a static call, so these rows need neither an
    // OpenGL context nor the hardware they name.
    EXPECT_EQ(PicturePath::isSoftwareRenderer(QString::fromUtf8(GetParam().renderer)), GetParam().software);
}

// A sign of software may stand anywhere in the name: zink's row has llvmpipe only inside its
// parentheses. "LLVM" or "Mesa" alone decides nothing, as hardware rows carry them too, and an
// unknown name such as FakeGPU counts as hardware.
INSTANTIATE_TEST_SUITE_P(Names, Renderer,
    ::testing::Values(RendererCase{"MesaLlvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        RendererCase{"MesaSoftpipe", "softpipe", true}, RendererCase{"MesaClassicSwrast", "Software Rasterizer", true},
        RendererCase{"ZinkOverLlvmpipe", "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        RendererCase{"WindowsOwnOpenGL", "GDI Generic", true},
        RendererCase{"WindowsWarp", "D3D12 (Microsoft Basic Render Driver)", true},
        // A GPU driver built with LLVM is not LLVM's software renderer.
        RendererCase{
            "AmdRadeonsi", "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        RendererCase{"IntelIris", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        RendererCase{"Nvidia", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        RendererCase{"VmwareSvga", "SVGA3D; build: RELEASE;  LLVM;", false},
        RendererCase{"Virgl", "virgl (Mesa Intel(R) UHD Graphics 620 (KBL GT2))", false},
        RendererCase{"MesaRenamed", "FakeGPU", false}),
    casenames::caseName);

class RenderForced : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a value left set would steer later tests;
    // TearDown runs even after a failed assertion.
    void TearDown() override { qunsetenv("LOOPPLAYER_RENDER"); }
};

TEST_F(RenderForced, SwIsTheSoftwarePictureWithoutOpenGL)
{
    qputenv("LOOPPLAYER_RENDER", "sw");
    const std::unique_ptr<PicturePath> path = PicturePath::choose();
    EXPECT_EQ(path->kind(), PicturePath::Kind::Software);
    // The description names the variable when it decided the choice; the test of ignored values
    // relies on the opposite.
    EXPECT_TRUE(path->description().contains(QLatin1String("LOOPPLAYER_RENDER"))) << path->description().toStdString();
    EXPECT_EQ(path->takeContext().gl, nullptr);
}

TEST_F(RenderForced, GlIsTheOpenGLPictureWhateverTheRenderer)
{
    qputenv("LOOPPLAYER_RENDER", "gl");
    const std::unique_ptr<PicturePath> path = PicturePath::choose();
    EXPECT_EQ(path->kind(), PicturePath::Kind::OpenGL);
    EXPECT_TRUE(path->description().contains(QLatin1String("LOOPPLAYER_RENDER"))) << path->description().toStdString();
}

TEST_F(RenderForced, AnyOtherValueIsIgnored)
{
    qunsetenv("LOOPPLAYER_RENDER");
    // What this machine gets unforced, taken as the baseline because it can differ between
    // machines.
    const PicturePath::Kind chosen = PicturePath::choose()->kind();
    // Close to "gl" on purpose: a match on part of the value would force OpenGL here.
    qputenv("LOOPPLAYER_RENDER", "opengl");
    const std::unique_ptr<PicturePath> path = PicturePath::choose();
    EXPECT_EQ(path->kind(), chosen);
    // Where the baseline is already OpenGL, equal kinds prove little; only the description shows
    // that the value was not obeyed.
    EXPECT_FALSE(path->description().contains(QLatin1String("LOOPPLAYER_RENDER"))) << path->description().toStdString();
}

} // namespace
