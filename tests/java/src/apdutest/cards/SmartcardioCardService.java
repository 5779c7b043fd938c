package apdutest.cards;

import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.Collections;
import java.util.Map;
import java.util.WeakHashMap;
import javax.smartcardio.Card;
import javax.smartcardio.CardException;
import opencard.core.service.CardChannel;
import opencard.core.service.CardService;
import opencard.core.service.CardServiceException;
import opencard.core.service.SmartCard;
import opencard.core.terminal.CardID;
import opencard.core.terminal.CommandAPDU;
import opencard.core.terminal.ResponseAPDU;

/**
 * An OpenCard Framework card service over a javax.smartcardio card, such as one in a PC/SC
 * reader: every command goes to the card's basic channel as the bytes the command object
 * holds, unchanged, whatever their form; the card identifier carries the card's ATR. However
 * many services are made over one card, they all give that card's one SmartCard, as the
 * framework's services of one card do.
 */
public class SmartcardioCardService extends CardService {
    /** The longest answer: an extended Le of 65536 bytes and the status word. */
    private static final int LONGEST_ANSWER = 65538;
    /** The SmartCard of each card that a service was asked for, while the card is in use. */
    private static final Map<Card, SmartCard> SMART_CARDS =
        Collections.synchronizedMap(new WeakHashMap<>());

    private final Card card;
    private final CardChannel channel = new Channel();

    public SmartcardioCardService(Card card) {
        this.card = card;
    }

    @Override
    public CardChannel getCardChannel() {
        return channel;
    }

    /** Fails, as getATR does, for a card that is gone. */
    @Override
    public SmartCard getCard() {
        byte[] atr = card.getATR().getBytes();
        return SMART_CARDS.computeIfAbsent(card, c -> new SmartCard(new CardID(atr)));
    }

    private final class Channel extends CardChannel {
        @Override
        public ResponseAPDU sendCommandAPDU(CommandAPDU command) throws CardServiceException {
            ByteBuffer answer = ByteBuffer.allocate(LONGEST_ANSWER);
            try {
                int length = card.getBasicChannel().transmit(ByteBuffer.wrap(command.getBuffer()),
                                                             answer);
                return new ResponseAPDU(Arrays.copyOf(answer.array(), length));
            } catch (CardException e) {
                throw new CardServiceException(e.getMessage());
            } finally {
                Arrays.fill(answer.array(), (byte) 0);
            }
        }
    }
}
