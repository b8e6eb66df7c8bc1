#pragma once
// Shared set-up of the window tests: the offscreen platform, a registry and
// a picture folder of the test's own, and prompts answered without a screen.

#include <string>
#include <vector>

#include "Dialogs.h"
#include "Graphics.h"

// The offscreen Qt application, the forms unit and the JPEG class, once per
// process; the registry lives in a fresh temporary folder.
void StartPlatformOnce();

// A new empty folder under /tmp.
std::string MakeTemporaryFolder();

// Writes a 24-bit BMP file of the given size in one colour.
void WriteBitmapFile(const std::string& path, int width, int height, TColor colour = clBlack);
void WriteBytes(const std::string& path, const std::string& bytes);

// Answers every prompt with the next of `answers` (mrOk when they run out)
// and keeps what each prompt asked.
class TPromptRecorder {
public:
    explicit TPromptRecorder(std::vector<TModalResult> answers = {});
    ~TPromptRecorder();
    const std::vector<TPrompt>& Prompts() const { return prompts_; }

private:
    std::vector<TModalResult> answers_;
    std::vector<TPrompt> prompts_;
    TPrompter previous_;
};

// A bitmap read under an extension the platform does not register, counting
// the loads asked for and the decodes they took; registered for "tga" by
// RegisterCountingBitmap.
class TCountingBitmap : public TBitmap {
    DECLARE_GRAPHIC_CLASS(TCountingBitmap)
public:
    void LoadFromFile(const std::string& fileName) override;
    void LoadFromStream(TStream& stream) override;
    static int Loads;
    static int Decodes;
};
void RegisterCountingBitmap();
