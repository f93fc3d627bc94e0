# The fuzz targets, their seeds and options, shared by the smoke runs of the test suite and by
# scripts/fuzz-long.sh. Sourced by sh scripts; defines variables and functions only.

# Targets built from the core, the speech, sound, character and --wav code, in smoke order
# (the classic character file targets are run by smoke.sh, seeded by its sample writer).
fuzz_core_targets="story_reader_fuzz story_check_fuzz story_text_fuzz speech_tags_fuzz slot_file_fuzz \
color_rules_fuzz ini_file_fuzz sound_files_fuzz vpc_character_fuzz wav_render_fuzz"
fuzz_all_targets="acs_reader_fuzz acs_decompress_fuzz $fuzz_core_targets"

# fuzz_seeds SOURCE_DIR TARGET FOLDER: copies the target's starting inputs into FOLDER.
fuzz_seeds() {
    _src=$1
    _folder=$3
    mkdir -p "$_folder"
    case $2 in
    acs_reader_fuzz) cp "$_src"/tests/data/acs/*.acs "$_folder"/ ;;
    acs_decompress_fuzz) ;;
    story_reader_fuzz | story_check_fuzz | story_text_fuzz | speech_tags_fuzz | color_rules_fuzz | slot_file_fuzz | \
        ini_file_fuzz)
        cp "$_src"/tests/data/trace/story/*.vpz "$_src"/data/stories/*.vpz \
            "$_src"/fuzz/seeds/stories/* "$_folder"/ ;;
    wav_render_fuzz)
        cp "$_src"/tests/data/wav/*.vpz "$_src"/fuzz/seeds/stories/* "$_folder"/ ;;
    sound_files_fuzz)
        cp "$_src"/fuzz/seeds/sound/* "$_src"/tests/data/audio/*.wav "$_src"/tests/data/audio/*.flac \
            "$_folder"/ ;;
    vpc_character_fuzz)
        cp "$_src"/data/characters/*.vpc "$_src"/tests/data/agent/*.vpc "$_folder"/ ;;
    *) echo "unknown fuzz target $2" >&2; return 1 ;;
    esac
}

# fuzz_options SOURCE_DIR TARGET: the libFuzzer options that suit the target.
fuzz_options() {
    case $2 in
    story_reader_fuzz | story_check_fuzz | speech_tags_fuzz) echo "-dict=$1/fuzz/story.dict -max_len=65536" ;;
    wav_render_fuzz) echo "-dict=$1/fuzz/story.dict -max_len=256" ;;
    acs_reader_fuzz | vpc_character_fuzz) echo "-max_len=400000" ;;
    *) echo "-max_len=65536" ;;
    esac
}
