/*
 * Polls the audio source on every update and starts another random clip once it has fallen silent.
 * A manager that loses the claim in onCreate() is marked suppressed, and its onUpdate() then does
 * nothing. The static slot is shared by all instances and emptied only by the one it points to.
 */
#include "settings/song_manager.h"

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "settings/surviving_instance.h"

namespace vl::game {

Ref<SongManager> SongManager::instance_;

SongManager* SongManager::instance() {
    return instance_.get();
}

std::string SongManager::titleOf(const AudioClip& clip) {
    constexpr std::string_view kPrefix = "Song ";
    const std::string& name = clip.name();
    // Strictly longer, so a clip named just "Song " keeps its name instead of yielding an empty
    // title; "Song 3" yields "3".
    if (name.size() > kPrefix.size() && name.starts_with(kPrefix))
        return name.substr(kPrefix.size());
    return name;
}

void SongManager::onCreate() {
    if (!claimSurvivingInstance(instance_, *this)) suppressed_ = true;
}

void SongManager::onUpdate() {
    if (suppressed_ || songs.empty()) return;
    AudioSource* s = source.get();
    if (!s || !s->isActiveAndEnabled() || s->isPlaying()) return;
    const AudioClipPtr& song = songs[sharedRandom().rangeInt(0, static_cast<int>(songs.size()))];
    // A null entry leaves the source silent, so the next update draws again.
    if (!song) return;
    s->setClip(song);
    // A looping clip would keep isPlaying() true and no further song would be picked.
    s->setLoop(false);
    s->play();
    ++songsStarted_;
    if (UiText* text = SongName.get()) {
        // Written into the text's own room: a song change in a fight takes nothing new.
        text->text.assign("Song : ");
        text->text.append(titleOf(*song));
    }
    if (scene().findWithTag("LevelManager"))
        if (AnimationController* banner = songchoose.get()) banner->play("SongChoose", 0, 0.01f);
}

void SongManager::onDestroy() {
    if (instance_.get() == this) instance_.reset();
}

void SongManager::reportFields(FieldWriter& out) const {
    const AudioSource* s = source.get();
    out.field("playing", s && s->clip() ? s->clip()->name() : std::string());
    out.field("songsStarted", songsStarted_);
    out.field("SongName", SongName ? SongName->text : std::string());
}

}  // namespace vl::game
