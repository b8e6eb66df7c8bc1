/*
 * Prepares one process-wide application for the window tests and gives them throwaway folders,
 * files and scripted answers. Prompts go through a single replaceable handler: the start-up
 * installs one that fails the test, and a recorder takes its place for as long as it lives. Static
 * flags make the set-up calls repeatable, and the load counters are static too, so they add up
 * across tests.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Forms.h"
#include "Jpeg.h"

void StartPlatformOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    // The 0 keeps a platform already chosen in the environment, such as a real X display; the
    // settings folder below is always replaced. Both are set before Initialize.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("XDG_CONFIG_HOME", MakeTemporaryFolder().c_str(), 1);
    InitializeJpegUnit();
    Application->Initialize();
    Application->SetTitle(" TAVRELIN ( Version 1.0 )");
    // A box that no test expected must not wait for a click that never comes.
    SetPrompter([](const TPrompt& prompt) {
        ADD_FAILURE() << "unexpected message box: " << prompt.Text;
        return mrCancel;
    });
}

std::string MakeTemporaryFolder() {
    char pattern[] = "/tmp/tavrelin-application-XXXXXX";
    return mkdtemp(pattern);
}

void WriteBitmapFile(const std::string& path, int width, int height, TColor colour) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    bitmap.Canvas().Brush().SetColor(colour);
    bitmap.Canvas().FillRect(Rect(0, 0, width, height));
    bitmap.SaveToFile(path);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TPromptRecorder::TPromptRecorder(std::vector<TModalResult> answers) : answers_(std::move(answers)) {
    previous_ = SetPrompter([this](const TPrompt& prompt) {
        prompts_.push_back(prompt);
        // The prompt is already stored, so its index is the size less one: with answers {mrNo,
        // mrYes}, a third prompt has index 2 and gets mrOk.
        size_t index = prompts_.size() - 1;
        return index < answers_.size() ? answers_[index] : mrOk;
    });
}

// Putting the earlier handler back also drops the lambda that holds this object's address.
TPromptRecorder::~TPromptRecorder() { SetPrompter(previous_); }

GRAPHIC_CLASS_IMPLEMENTATION(TCountingBitmap, TBitmap)

int TCountingBitmap::Loads = 0;
int TCountingBitmap::Decodes = 0;

void TCountingBitmap::LoadFromFile(const std::string& fileName) {
    ++Loads;
    TBitmap::LoadFromFile(fileName);
}

void TCountingBitmap::LoadFromStream(TStream& stream) {
    ++Decodes;
    TBitmap::LoadFromStream(stream);
}

void RegisterCountingBitmap() {
    static bool registered = false;
    if (!registered) TPicture::RegisterFileFormat("tga", "Counting bitmap", TCountingBitmap::StaticClass());
    registered = true;
}
