package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import apdutest.cards.SimulatedCard;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.io.FileNotFoundException;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The login is the card's, not the token's. A token of a card that another token logged in
 * works in the container it opened: to make a file it asks the applet's PIN facet for the
 * user PIN's reference, and on some cards the facet reads a setting of the card from another
 * file (the FIPS flag, the login type) to answer, yet the file is made in the container. And
 * a Logout by one token ends the login for every token of the card, until one logs in again.
 *
 * Opening a token selects every probed applet, which ends the login on Java, Minsa and
 * Vuvizoduv cards: the tokens that must find the card logged in are all opened before the
 * login.
 */
abstract class SharedLoginTest extends DeliverableSuite {
    SharedLoginTest(Deliverable corvex) {
        super(corvex);
    }

    /**
     * Container files at their initial sizes. Every container file is written under the user
     * PIN; the masks are read under it too, the header and the name freely.
     */
    private static final int MASKS = 0xF001;
    private static final int MASKS_SIZE = 64;
    private static final int HEADER = 0xF003;
    private static final int HEADER_SIZE = 2048;
    private static final int NAME = 0xF006;
    private static final int NAME_SIZE = 96;

    static Stream<WalkFamily> families() {
        return WalkFamilies.ALL.stream();
    }

    private static byte[] masks() {
        return ProviderWalk.data(MASKS, MASKS_SIZE);
    }

    private static byte[] header() {
        return ProviderWalk.data(HEADER, HEADER_SIZE);
    }

    private static byte[] nameFile() {
        return ProviderWalk.data(NAME, NAME_SIZE);
    }

    /** Bytes of the file's size that differ from what the walk stores in it, at every position. */
    private static byte[] rewritten(int file, int size) {
        byte[] out = ProviderWalk.data(file, size);
        for (int i = 0; i < size; i++) {
            out[i] ^= (byte) 0x5A;
        }
        return out;
    }

    private byte[] read(SimulatedCard card, long handle, int file) throws Exception {
        byte[] content = new byte[corvex.getFileSize(card, handle, file)];
        corvex.readFile(card, handle, file, 0, content);
        return content;
    }

    private void login(SimulatedCard card, WalkFamily family, long handle) throws Exception {
        corvex.Login(card, handle, family.userPin().toCharArray());
    }

    /** The containers a token lists; none where the card holds no container folder at all. */
    private List<String> containers(SimulatedCard card, WalkFamily family, long handle)
            throws Exception {
        try {
            return ProviderWalk.listed(corvex, card, handle);
        } catch (Exception e) {
            WalkFamily.Failure blank = family.blankDirListFailure();
            if (e.getClass() != blank.type || !blank.message.equals(e.getMessage())) {
                throw e;
            }
            return List.of();
        }
    }

    /**
     * What a token opened afresh, and logged in to read the protected files, finds on the
     * card: the container alone, holding each of `files` with exactly its bytes and none of
     * `absent`; or, where `files` is null, no container.
     */
    private void newTokenFinds(SimulatedCard card, WalkFamily family, Map<Integer, byte[]> files,
                               List<Integer> absent) throws Exception {
        long fresh = corvex.createToken(card);
        login(card, family, fresh);
        if (files == null) {
            assertEquals(List.of(), containers(card, family, fresh), "the containers");
            corvex.destroyToken(card, fresh);
            return;
        }
        assertEquals(List.of(family.container()), containers(card, family, fresh),
                     "the containers");
        corvex.openDir(card, fresh, family.container(), false);
        for (Map.Entry<Integer, byte[]> file : files.entrySet()) {
            assertArrayEquals(file.getValue(), read(card, fresh, file.getKey()),
                              () -> String.format("the bytes of %04X", file.getKey()));
        }
        for (int file : absent) {
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.getFileSize(card, fresh, file));
        }
        corvex.destroyToken(card, fresh);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("families")
    void aTokenThatDidNotLogInStoresInTheContainerItOpened(WalkFamily family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            long first = corvex.createToken(card);
            long second = corvex.createToken(card);
            login(card, family, first);
            corvex.openDir(card, first, family.container(), true);
            corvex.openDir(card, second, family.container(), true);

            corvex.storeFile(card, second, MASKS, masks(), false);
            assertEquals(MASKS_SIZE, corvex.getFileSize(card, second, MASKS));
            assertArrayEquals(masks(), read(card, second, MASKS));
            assertArrayEquals(masks(), read(card, first, MASKS), "as the first token finds it");
            corvex.destroyToken(card, second);
            corvex.destroyToken(card, first);

            newTokenFinds(card, family, Map.of(MASKS, masks()), List.of(HEADER, NAME));
        }
    }

    /** A token's calls once it is open on a card where another token logged in. */
    private interface Calls {
        void run(Deliverable corvex, SimulatedCard card, long handle, String container)
            throws Exception;
    }

    /**
     * The first calls of a token that did not log in, on a container that the logged-in token
     * stored with the masks and the name; and the container's files afterwards (null when the
     * container is gone) and those it no longer or never held.
     */
    enum FirstCall {
        LIST_DIRECTORIES((corvex, card, handle, container) -> {
            assertEquals(container, corvex.getDirList(card, handle));
            corvex.openDir(card, handle, container, false);
            assertEquals(MASKS_SIZE, corvex.getFileSize(card, handle, MASKS));
        }, Map.of(MASKS, masks(), NAME, nameFile()), List.of(HEADER)),
        FILE_SIZE((corvex, card, handle, container) -> {
            corvex.openDir(card, handle, container, false);
            assertEquals(MASKS_SIZE, corvex.getFileSize(card, handle, MASKS));
        }, Map.of(MASKS, masks(), NAME, nameFile()), List.of(HEADER)),
        READ((corvex, card, handle, container) -> {
            corvex.openDir(card, handle, container, false);
            byte[] back = new byte[MASKS_SIZE];
            corvex.readFile(card, handle, MASKS, 0, back);
            assertArrayEquals(masks(), back);
        }, Map.of(MASKS, masks(), NAME, nameFile()), List.of(HEADER)),
        STORE_NEW((corvex, card, handle, container) -> {
            corvex.openDir(card, handle, container, false);
            corvex.storeFile(card, handle, HEADER, header(), false);
            assertEquals(HEADER_SIZE, corvex.getFileSize(card, handle, HEADER));
        }, Map.of(MASKS, masks(), NAME, nameFile(), HEADER, header()), List.of()),
        REWRITE((corvex, card, handle, container) -> {
            corvex.openDir(card, handle, container, false);
            corvex.storeFile(card, handle, MASKS, rewritten(MASKS, MASKS_SIZE), false);
        }, Map.of(MASKS, rewritten(MASKS, MASKS_SIZE), NAME, nameFile()), List.of(HEADER)),
        DELETE((corvex, card, handle, container) -> {
            corvex.openDir(card, handle, container, false);
            corvex.deleteFile(card, handle, MASKS);
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.getFileSize(card, handle, MASKS));
        }, Map.of(NAME, nameFile()), List.of(MASKS, HEADER)),
        REMOVE_CONTAINER((corvex, card, handle, container) -> {
            corvex.openDir(card, handle, container, false);
            corvex.deleteFile(card, handle, MASKS);
            corvex.deleteFile(card, handle, NAME);
            corvex.closeDir(card, handle, true);
        }, null, List.of());

        final Calls calls;
        final Map<Integer, byte[]> files;
        final List<Integer> absent;

        FirstCall(Calls calls, Map<Integer, byte[]> files, List<Integer> absent) {
            this.calls = calls;
            this.files = files;
            this.absent = absent;
        }
    }

    static Stream<Arguments> firstCalls() {
        return families().flatMap(
            family -> Stream.of(FirstCall.values()).map(call -> Arguments.of(family, call)));
    }

    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("firstCalls")
    void aTokenThatDidNotLogInActsInItsContainer(WalkFamily family, FirstCall call)
            throws Exception {
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            long owner = corvex.createToken(card);
            long other = corvex.createToken(card);
            login(card, family, owner);
            corvex.openDir(card, owner, family.container(), true);
            corvex.storeFile(card, owner, MASKS, masks(), false);
            corvex.storeFile(card, owner, NAME, nameFile(), false);

            call.calls.run(corvex, card, other, family.container());
            corvex.destroyToken(card, other);
            corvex.destroyToken(card, owner);
            newTokenFinds(card, family, call.files, call.absent);
        }
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("families")
    void logoutEndsTheLoginOfEveryTokenOfTheCard(WalkFamily family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            long first = corvex.createToken(card);
            long second = corvex.createToken(card);
            login(card, family, first);
            corvex.openDir(card, first, family.container(), true);
            corvex.storeFile(card, first, MASKS, masks(), false);
            corvex.openDir(card, second, family.container(), false);

            // The masks are written under the user PIN on every family: a DataStore object
            // has no write access of its own, only the private flag of the protected reads,
            // so a freely read file is written freely there.
            corvex.Logout(card, first);
            byte[] refused = rewritten(MASKS, MASKS_SIZE);
            Expect.cardError(0x6900, () -> corvex.storeFile(card, first, MASKS, refused, false));
            Expect.cardError(0x6900, () -> corvex.storeFile(card, second, MASKS, refused, false));

            long reader = corvex.createToken(card);
            corvex.openDir(card, reader, family.container(), false);
            login(card, family, first);
            assertArrayEquals(masks(), read(card, reader, MASKS), "after the refused rewrites");
            corvex.storeFile(card, first, MASKS, refused, false);
            assertArrayEquals(refused, read(card, reader, MASKS));
            byte[] again = ProviderWalk.data(MASKS + 1, MASKS_SIZE);
            corvex.storeFile(card, second, MASKS, again, false);
            assertArrayEquals(again, read(card, reader, MASKS));
        }
    }
}
