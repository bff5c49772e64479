// The runner: everything else, the framework included, is in the shared test library.
extern "C" int tarnovelaEditorTestsMain (int argc, char** argv);

int main (int argc, char** argv)
{
    return tarnovelaEditorTestsMain (argc, argv);
}
