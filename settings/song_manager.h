// Background music. Whenever nothing is playing, the one surviving SongManager picks a song
// at random (the same song may come twice in a row), plays it once, shows "Song : <title>"
// and, in a scene that holds a level manager (an object tagged "LevelManager"), plays the
// banner state "SongChoose" of its animation controller.
//
// The first SongManager created keeps its object across scene loads; copies in later scenes
// destroy themselves. Its banner text and controller should be children of its own object so
// that they survive with it.
#pragma once

#include <string>
#include <vector>

#include "engine/animation/animation_controller.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/ui/ui_graphics.h"

namespace vl::game {

class SongManager : public Component {
    VL_COMPONENT(SongManager)
  public:
    Ref<AnimationController> songchoose;  // banner, state "SongChoose"
    Ref<UiText> SongName;
    Ref<AudioSource> source;
    std::vector<AudioClipPtr> songs;

    static SongManager* instance();

    // The title shown for a clip: its name without a leading "Song ".
    static std::string titleOf(const AudioClip& clip);

    void onCreate() override;
    void onUpdate() override;
    void onDestroy() override;
    void reportFields(FieldWriter& out) const override;

  private:
    static Ref<SongManager> instance_;
    bool suppressed_ = false;
    int songsStarted_ = 0;
};

}  // namespace vl::game
